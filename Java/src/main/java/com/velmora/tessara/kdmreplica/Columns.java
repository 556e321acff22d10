package com.velmora.tessara.kdmreplica;

import java.util.Arrays;
import java.util.concurrent.locks.Lock;
import java.util.concurrent.locks.ReentrantReadWriteLock;
import java.util.function.Function;

/**
 * Values of many instances at once, one column per attribute, in forms that native code can pass
 * as one to three primitive arrays. Row {@code r} of a column belongs to instance {@code r}.
 *
 * <p>Column forms, single-valued: Integer {@code int[rows]}; Double {@code double[rows]}; Boolean
 * {@code boolean[rows]}; Date {@code long[rows]} (milliseconds); String
 * {@code {byte[] utf8, int[] offsets}} and Binary {@code {byte[] bytes, int[] offsets}} with
 * {@code rows + 1} offsets, row {@code r} being {@code [offsets[r], offsets[r + 1])};
 * Relationship {@code Instance[rows]} (or an {@code Object[]} of instances; null there, in a
 * written row, clears the value). Texts are UTF-8 (malformed bytes are refused, naming the row and
 * the byte); writes also take {@code {char[] utf16, int[] offsets}}. A text read that UTF-8 cannot
 * carry (an unpaired surrogate) is refused, naming the row.
 *
 * <p>A written single-valued Relationship column may also be linked:
 * {@code {Instance[] instances, int[] batchRows, byte[] idUtf8, int[] idOffsets}} (any part null),
 * where row {@code r} takes {@code instances[r]} when it is not null, else the instance of row
 * {@code batchRows[r]} of the same call when that is not -1 (a created instance, or the instance
 * given for that row), else the live instance of a target class whose identifier is row r's
 * non-empty text, else clears the value.
 *
 * <p>Multi-valued: {@code {values, int[] offsets}} with values {@code int[]}, {@code double[]},
 * {@code boolean[]}, {@code long[]} or {@code Instance[]}, row {@code r} holding
 * {@code values[offsets[r] .. offsets[r + 1])}; String {@code {byte[] utf8, int[] byteOffsets,
 * int[] rowOffsets}} where row offsets index elements and element {@code e} is
 * {@code [byteOffsets[e], byteOffsets[e + 1])}; Binary likewise.
 *
 * <p>Writes are all or nothing: every value is checked as {@code Instance.setValue} checks it
 * (and read-only attributes are refused) before anything is created or changed; a refusal is an
 * {@link IllegalArgumentException} naming the row (from 0), the attribute and the cause. Each call
 * takes its replica's lock once.
 */
public final class Columns {
    private Columns() {
    }

    /**
     * Creates {@code rows} instances of the model (marked created, in row order) and sets, for each
     * k, attribute {@code attributes[k]} from {@code columns[k]} in the rows where
     * {@code present == null || present[k] == null || present[k][row]}.
     *
     * @return the new instances, in row order
     * @throws IllegalArgumentException naming row, attribute and cause; then nothing was created
     * @throws IllegalStateException when the model is in no replica
     */
    public static Instance[] create(Model model, int rows, String[] attributes, Object[] columns, boolean[][] present) {
        return create(model, rows, null, attributes, columns, present);
    }

    /**
     * As {@link #create(Model, int, String[], Object[], boolean[][])}, giving the new instances the
     * identifiers {@code ids} ({@code {byte[] utf8, int[] offsets}}, {@code rows + 1} offsets; an
     * empty row has none; null: none at all).
     *
     * @throws IllegalArgumentException also for an identifier that is malformed, given to two rows,
     *         or held by a live instance of the model (naming the row and the identifier); then
     *         nothing was created
     */
    public static Instance[] create(Model model, int rows, Object ids, String[] attributes, Object[] columns,
            boolean[][] present) {
        return create(model, rows, ids, attributes, columns, present, false);
    }

    /**
     * {@link #create(Model, int, Object, String[], Object[], boolean[][])} for a caller that made
     * the arrays of the call for it alone and keeps no reference to any of them (the native
     * bridge): they become the replica's, and the model's empty columns take them as their own
     * rather than copies (unless one array stands for two columns). Every check is made as create
     * makes it.
     */
    public static Instance[] createOwned(Model model, int rows, Object ids, String[] attributes, Object[] columns,
            boolean[][] present) {
        return create(model, rows, ids, attributes, columns, present, true);
    }

    private static Instance[] create(Model model, int rows, Object ids, String[] attributes, Object[] columns,
            boolean[][] present, boolean owned) {
        if (model == null || rows < 0) {
            throw new IllegalArgumentException("Columns.create: " + (model == null ? "model is null" : "rows " + rows
                    + " is negative"));
        }
        Lock l = Locks.write(model);
        try {
            Replica r = model.replica;
            if (r == null) {
                throw new IllegalStateException("model of class '" + model.classDef.name
                        + "' is in no replica: add it to a replica's model set before creating instances");
            }
            Batch b = new Batch("Columns.create", r, model, null, rows, attributes, columns, present);
            if (owned) {
                b.owned(ids);
            }
            Object[] newIds = b.identifiers(ids);
            Object[][] stored = b.importAll();
            int first = model.instances.count;
            Instance[] xs = model.instances.appendCreated(rows);
            try {
                if (newIds != null) {
                    b.giveIds(first, newIds);
                }
                b.putWhole(first, xs);
                b.apply(xs, stored);
            } catch (RuntimeException e) { // an identifier held, a column past its limit: the new instances go again
                model.instances.truncate(first);
                throw e;
            }
            Changes.rowsCreated(r, xs);
            return xs;
        } finally {
            l.unlock();
        }
    }

    /**
     * Sets attributes of live instances of one replica (each may be of its own class) as
     * {@link #create} does; instances that get a value and are not created become modified.
     *
     * @throws IllegalArgumentException naming row, attribute and cause (a null, detached, deleted
     *         or foreign instance too); then no instance changed
     */
    public static void set(Instance[] instances, String[] attributes, Object[] columns, boolean[][] present) {
        if (instances == null) {
            throw new IllegalArgumentException("Columns.set: instances is null");
        }
        if (instances.length == 0) {
            Batch.shape("Columns.set", attributes, columns, present);
            return;
        }
        if (instances[0] == null || instances[0].model == null) {
            throw Batch.fail("Columns.set", 0, Batch.first(attributes), "the instance is " + (instances[0] == null ? "null" : "detached"));
        }
        Lock l = Locks.write(instances[0]);
        try {
            Replica r = instances[0].model.replica;
            for (int i = 0; i < instances.length; i++) {
                Instance x = instances[i];
                String bad = x == null ? "null" : x.model == null ? "detached" : r == null || x.model.replica != r
                        ? x.describe() + ", not an instance of replica '" + (r == null ? "?" : r.name) + "'"
                        : x.deleted() ? x.describe() + ", deleted" : null;
                if (bad != null) {
                    throw Batch.fail("Columns.set", i, Batch.first(attributes), "the instance is " + bad);
                }
            }
            Instance[] xs = instances.clone();
            Batch b = new Batch("Columns.set", r, null, xs, xs.length, attributes, columns, present);
            b.apply(xs, b.importAll());
            Changes.valuesChanged(r, xs, attributes);
        } finally {
            l.unlock();
        }
    }

    /**
     * The values of the instances, one column per attribute in the forms of {@link #create};
     * {@code present[k]} (when {@code present} is not null) receives a new {@code boolean[rows]}
     * telling which rows have a value. Rows without one hold 0, false, null or nothing.
     *
     * @throws IllegalArgumentException for no instances (the forms depend on the attributes'
     *         types: use {@link #get(Model, String[], boolean[][])}), a null, detached or foreign
     *         instance, an attribute a row's class lacks or holds with another type
     */
    public static Object[] get(Instance[] instances, String[] attributes, boolean[][] present) {
        return read(instances, attributes, b -> b.exportAll(present));
    }

    /** Runs {@code export} on a batch of the instances, under their replica's read lock. */
    private static Object[] read(Instance[] instances, String[] attributes, Function<Batch, Object[]> export) {
        if (instances == null || instances.length == 0) {
            throw new IllegalArgumentException("Columns.get: no instances (the columns' forms depend on the"
                    + " attributes' types; read a model's instances with get(Model, ...))");
        }
        if (instances[0] == null || instances[0].model == null) {
            throw Batch.fail("Columns.get", 0, Batch.first(attributes), "the instance is " + (instances[0] == null ? "null" : "detached"));
        }
        Lock l = Locks.read(instances[0]);
        try {
            ReentrantReadWriteLock d = Locks.domainOf(instances[0]);
            for (int i = 0; i < instances.length; i++) {
                Instance x = instances[i];
                if (x == null || x.model == null || Locks.domainOf(x) != d) {
                    throw Batch.fail("Columns.get", i, Batch.first(attributes), "the instance is " + (x == null ? "null"
                            : x.model == null ? "detached" : x.describe() + ", of another replica than row 0's"));
                }
            }
            return export.apply(new Batch("Columns.get", null, null, instances, instances.length, attributes, null, null));
        } finally {
            l.unlock();
        }
    }

    /** As {@link #get(Instance[], String[], boolean[][])} for the live instances of a model, in set order. */
    public static Object[] get(Model model, String[] attributes, boolean[][] present) {
        return read(model, attributes, b -> b.exportAll(present));
    }

    /** Runs {@code export} on a batch of the model's live instances, under its replica's read lock. */
    private static Object[] read(Model model, String[] attributes, Function<Batch, Object[]> export) {
        if (model == null) {
            throw new IllegalArgumentException("Columns.get: model is null");
        }
        Lock l = Locks.read(model);
        try {
            InstanceSet s = model.instances;
            return export.apply(new Batch("Columns.get", null, model, Arrays.copyOf(s.items, s.count), s.count,
                    attributes, null, null));
        } finally {
            l.unlock();
        }
    }

    /**
     * {@link #get(Model, String[], boolean[][])}'s n columns, then their n presence masks (null for
     * a column with a value in every row), then an {@code int[n + 1]}: the kinds (the attribute
     * type's ordinal times 2, plus 1 when multi-valued) and the number of rows, then
     * with {@code ids} the instances' identifiers as {@code {byte[] utf8, int[] offsets}} (empty for
     * none; a byte[] identifier is refused, naming the row), else null: one array of
     * {@code 2n + 2} elements, the form the native bridge reads. All under one lock.
     */
    public static Object[] getWithMasks(Model model, String[] attributes, boolean ids) {
        return read(model, attributes, b -> b.exportWithMasks(ids));
    }

    /** As {@link #getWithMasks(Model, String[], boolean)} for the instances (of one replica). */
    public static Object[] getWithMasks(Instance[] instances, String[] attributes, boolean ids) {
        return read(instances, attributes, b -> b.exportWithMasks(ids));
    }
}
