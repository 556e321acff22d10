package com.velmora.tessara.kdmreplica;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.locks.Lock;

/**
 * The data of one class in a replica: its instances ({@link #getInstances()}, a live set), plus the
 * deleted instances that wait for {@code Replica.commit}. A model is made for a class definition and
 * joins a replica through {@code ModelSet.add}; instances can only be created once it is there.
 */
public class Model {
    private static final AttributeDef[] NO_ATTRIBUTES = new AttributeDef[0];
    private static final Column[] NO_COLUMNS = new Column[0];

    final ClassDef classDef;
    final InstanceSet instances;
    /** The replica whose model set holds this model, or null. */
    volatile Replica replica;
    /** The layout that the columns, and the value arrays of its deleted instances, follow. */
    AttributeDef[] alignedTo = NO_ATTRIBUTES;
    /**
     * The values of the live instances: the column of layout position p holds row r's value for
     * the instance at position r of {@link #instances}; null until a value is stored.
     */
    Column[] columns = NO_COLUMNS;
    /** Removed instances that were committed before (or loaded), waiting for the next commit. */
    ArrayList<Instance> deleted;
    /** The identifiers of the live rows. */
    Identifiers ids = new Identifiers();
    /** The rows as they were at the last commit, kept from the first change after it; null until then. */
    Baseline baseline;

    /**
     * A model for the class {@code classDef}, in no replica yet.
     *
     * @throws IllegalArgumentException for null
     */
    public Model(ClassDef classDef) {
        if (classDef == null) {
            throw new IllegalArgumentException("Model: class definition is null");
        }
        this.classDef = classDef;
        this.instances = new InstanceSet(this);
    }

    /** A model for a new class with a generated name. */
    public Model() {
        this(new ClassDef());
    }

    /** The model of a set made with {@code new InstanceSet()}. */
    Model(ClassDef classDef, InstanceSet set) {
        this.classDef = classDef;
        this.instances = set;
    }

    // ------------------------------------------------------------------ columns (caller holds a lock)

    /** The baseline of the changes since the last commit, made at the first change (caller holds the write lock). */
    Baseline baseline() {
        Baseline b = baseline;
        return b != null ? b : (baseline = new Baseline(this));
    }

    /** The stored value at a layout position of a live row, or null. */
    Object valueAt(int p, int row) {
        Column c = columns[p];
        return c == null ? null : c.get(row);
    }

    /** Stores a checked value (stored form; null clears) at a layout position of a live row. */
    void store(int p, int row, Object stored) {
        if (stored != null || columns[p] != null) {
            column(p).set(row, stored);
        }
    }

    /** The column of a layout position, made (or remade after a valuation change) on demand. */
    Column column(int p) {
        Column c = columns[p];
        if (c == null || !c.fits()) {
            Column made = Column.of(alignedTo[p]);
            if (c != null && c.index != null) {
                made.index = new ValueIndex();
            }
            columns[p] = c = made;
        }
        return c;
    }

    /** A row's values as an array by layout position, for an instance that leaves the columns. */
    Object[] rowValues(int row) {
        Object[] v = new Object[alignedTo.length];
        for (int p = 0; p < v.length; p++) {
            v[p] = valueAt(p, row);
        }
        return v;
    }

    /** Takes a new live row's identifier and values (from its instance's own fields) into the columns. */
    void enter(Instance x) {
        Object id = x.ownId();
        if (id != null) {
            ids.put(x.pos, id);
        }
        Object[] v = x.values();
        x.enterRow();
        for (int p = 0; v != null && p < v.length; p++) {
            if (v[p] != null) {
                column(p).set(x.pos, v[p]);
            }
        }
    }

    /** A row's identifier, values and state go to its instance, which leaves the columns. */
    void leave(Instance x) {
        x.leaveRow(ids.get(x.pos), rowValues(x.pos));
    }

    /** Takes out the rows {@code first + i} where {@code gone[i]}; the others move down. */
    void compactRows(int first, boolean[] gone, int count) {
        ids.compact(first, gone, count);
        for (Column c : columns) {
            if (c != null) {
                c.compact(first, gone, count);
            }
        }
    }

    /** Gives back the room the columns keep for rows to come (after a commit). */
    void trimRows() {
        int count = instances.count;
        instances.trim();
        ids.trim(count);
        for (Column c : columns) {
            if (c != null) {
                c.trim(count);
            }
        }
    }

    /** Drops the identifiers and values of rows {@code from} and after. */
    void cutRows(int from, int count) {
        ids.cut(from, count);
        for (Column c : columns) {
            if (c != null) {
                c.cut(from, count);
            }
        }
    }

    /**
     * Installs a new layout: the column of position i becomes the old one at {@code source[i]}
     * (none for -1). A model without live instances may pass null.
     */
    void layoutTo(AttributeDef[] to, int[] source) {
        if (baseline != null) {
            baseline.rowsChange(); // what was kept follows the old layout
        }
        Column[] nc = new Column[to.length];
        for (int i = 0; i < to.length; i++) {
            if (source != null) {
                nc[i] = source[i] >= 0 ? columns[source[i]] : null;
            } else if (indexed(to[i])) {
                // no rows: an index on the attribute stays, empty
                nc[i] = Column.of(to[i]);
                nc[i].index = new ValueIndex();
            }
        }
        columns = nc;
        alignedTo = to;
    }

    /** Whether the column of an attribute has an index (none when the columns do not follow it). */
    private boolean indexed(AttributeDef def) {
        int at = positionOf(def);
        return at >= 0 && columns[at] != null && columns[at].index != null;
    }

    /** The replica that holds this model, or null. */
    public Replica getReplica() {
        return replica;
    }

    /**
     * A new instance of the class, marked created, appended to {@link #getInstances()}.
     *
     * @throws IllegalStateException when the model is in no replica
     */
    public Instance createInstance() {
        Lock l = Locks.write(this);
        try {
            if (replica == null) {
                throw new IllegalStateException("model of class '" + classDef.name
                        + "' is in no replica: add it to a replica's model set before creating instances");
            }
            Instance x = instances.appendCreated();
            Changes.created(replica, x);
            return x;
        } finally {
            l.unlock();
        }
    }

    /** The instances of the model: the live set (not a copy). */
    public InstanceSet getInstances() {
        return instances;
    }

    public ClassDef getClassDef() {
        return classDef;
    }

    /**
     * The live instance of this model whose identifier is {@code id} (a String, or a byte[] by
     * content), or null; found through the model's identifier index, whatever the model's size.
     *
     * @throws IllegalArgumentException for null or another kind of identifier
     */
    public Instance findInstance(Object id) {
        Object key = lookupKey(id, "model of class '" + classDef.name + "'");
        Lock l = Locks.read(this);
        try {
            int row = ids.find(key);
            return row < 0 ? null : instances.items[row];
        } finally {
            l.unlock();
        }
    }

    /**
     * As {@link #findInstance} for a text identifier given as its UTF-8 bytes: the bytes are looked
     * up as they are, with no String made on the way (the form native callers hold).
     *
     * @throws IllegalArgumentException for null, or bytes that are not well-formed UTF-8 (naming
     *         the offset of the first bad byte)
     */
    public Instance findInstanceUtf8(byte[] utf8) {
        if (!Utf8Columns.isIdentifier(utf8)) {
            throw Utf8Columns.notIdentifier(utf8, "model of class '" + classDef.name + "'");
        }
        Lock l = Locks.read(this);
        try {
            int row = ids.findUtf8(utf8, 0, utf8.length);
            return row < 0 ? null : instances.items[row];
        } finally {
            l.unlock();
        }
    }

    /**
     * As {@link #selectInstances(String, Object, boolean)} with the Integer {@code value}, for
     * callers that hold an int (native ones pass it without boxing it themselves). A name of its
     * own, so that no caller's char or short argument changes its meaning by overload.
     *
     * @throws IllegalArgumentException as {@link #selectInstances(String, Object, boolean)} does
     */
    public Instance[] selectInstancesInt(String attribute, int value, boolean withSubclasses) {
        return selectInstances(attribute, Integer.valueOf(value), withSubclasses);
    }

    /**
     * As {@link #selectInstances(String, Object, boolean)} with a whole number, for native callers
     * whose integer type does not say the attribute's: a Long attribute looks for it as a Long, an
     * Integer one as an Integer (a value outside an int's range finds nothing there); any other
     * attribute refuses it as it refuses an Integer (a Long when it does not fit an int).
     *
     * @throws IllegalArgumentException as {@link #selectInstances(String, Object, boolean)} does
     */
    public Instance[] selectInstancesWhole(String attribute, long value, boolean withSubclasses) {
        Lock l = Locks.read(this);
        try {
            AttributeDef def = attribute(attribute, "selectInstances");
            boolean fits = value == (int) value;
            if (def.type == AttributeType.Integer && !fits) {
                return new Instance[0];
            }
            ValueIndex ix = withSubclasses || def.multi ? null : wholeIndexOf(def);
            if (ix != null) {
                return instancesAt(ix.findWhole(value));
            }
            return selectValue(def, def.type == AttributeType.Long || !fits ? (Object) value : (Object) (int) value,
                    withSubclasses);
        } finally {
            l.unlock();
        }
    }

    /**
     * The live instances of this model, and with {@code withSubclasses} of the models of its
     * subclasses (in model order), whose attribute {@code attribute} holds a value equal to
     * {@code value}: given as {@code setValue} takes it, multi-valued ones element by element,
     * instances by identity; null selects the instances without a value.
     *
     * @throws IllegalArgumentException for an attribute the class does not have, or a value of
     *         another form than the attribute's
     */
    public Instance[] selectInstances(String attribute, Object value, boolean withSubclasses) {
        Lock l = Locks.read(this);
        try {
            return selectValue(attribute(attribute, "selectInstances"), value, withSubclasses);
        } finally {
            l.unlock();
        }
    }

    /** {@link #selectInstances} of an attribute of the layout (caller holds a read lock). */
    private Instance[] selectValue(AttributeDef def, Object value, boolean withSubclasses) {
        Object query = Values.queryValue(def, value);
        if (query == Values.NO_MATCH) {
            return new Instance[0];
        }
        Replica r = replica;
        if (r == null || !withSubclasses) {
            return select(positionOf(def), query);
        }
        ArrayList<Instance> found = new ArrayList<>();
        for (Model m : r.models.items) {
            if (m == this || isSubclass(m.classDef, r.models)) {
                found.addAll(Arrays.asList(m.select(m.positionOf(def), query)));
            }
        }
        return found.toArray(new Instance[0]);
    }

    /** The position of an attribute in this model's layout, or -1. */
    private int positionOf(AttributeDef def) {
        AttributeDef[] layout = alignedTo;
        for (int p = 0; p < layout.length; p++) {
            if (layout[p] == def) {
                return p;
            }
        }
        return -1;
    }

    /**
     * The index of a single-valued Integer or Long attribute of the layout, or null (caller holds
     * a lock): a whole number is looked up there as it is, with no boxing and no form check.
     */
    private ValueIndex wholeIndexOf(AttributeDef def) {
        if (def.type != AttributeType.Integer && def.type != AttributeType.Long) {
            return null;
        }
        int at = positionOf(def);
        Column c = at < 0 ? null : columns[at];
        return c == null ? null : c.index;
    }

    /** The live instances whose value at layout position {@code at} (none for -1) equals {@code query}. */
    private Instance[] select(int at, Object query) {
        if (at < 0) {
            return new Instance[0];
        }
        Column c = columns[at];
        int count = instances.count;
        return instancesAt(c == null ? query == null ? Column.allRows(count) : Column.NO_ROWS : c.find(query, count));
    }

    /** The instances of rows of this model. */
    private Instance[] instancesAt(int[] rows) {
        Instance[] out = new Instance[rows.length];
        for (int i = 0; i < rows.length; i++) {
            out[i] = instances.items[rows[i]];
        }
        return out;
    }

    /**
     * Creates an index on an attribute of the class's layout (inherited ones included) for this
     * model's own live instances: {@link #selectInstances} then finds the instances holding a value
     * through it instead of looking at every instance; every write keeps it up to date. Creating an
     * index that exists does nothing. The index stays with the attribute through schema changes
     * and while the model leaves and rejoins a replica.
     *
     * @throws UnknownNameException for an attribute the class does not have (or null)
     * @throws IllegalStateException when the model is in no replica
     */
    public void createIndex(String attribute) {
        Lock l = Locks.write(this);
        try {
            AttributeDef def = attribute(attribute, "createIndex");
            if (replica == null) {
                throw new IllegalStateException("createIndex: model of class '" + classDef.name
                        + "' is in no replica: add it to a replica's model set before indexing attribute '"
                        + attribute + "'");
            }
            Column c = column(positionOf(def));
            if (c.index == null) {
                ValueIndex ix = new ValueIndex();
                ix.rebuild(c, instances.count);
                c.index = ix;
            }
        } finally {
            l.unlock();
        }
    }

    /**
     * Drops the index on an attribute; does nothing when it has none.
     *
     * @throws UnknownNameException for an attribute the class does not have (or null)
     */
    public void dropIndex(String attribute) {
        Lock l = Locks.write(this);
        try {
            int at = positionOf(attribute(attribute, "dropIndex"));
            if (at >= 0 && columns[at] != null) {
                columns[at].index = null;
            }
        } finally {
            l.unlock();
        }
    }

    /**
     * Whether the attribute has an index in this model.
     *
     * @throws UnknownNameException for an attribute the class does not have (or null)
     */
    public boolean hasIndex(String attribute) {
        Lock l = Locks.read(this);
        try {
            return indexed(attribute(attribute, "hasIndex"));
        } finally {
            l.unlock();
        }
    }

    /** The attribute of the class's layout named {@code name} (caller holds a lock). */
    private AttributeDef attribute(String name, String operation) {
        int p = name == null ? -1 : classDef.positionOf(name);
        if (p < 0) {
            throw new UnknownNameException(operation + ": model of class '" + classDef.name + "' has no attribute "
                    + (name == null ? "null" : "'" + name + "'"));
        }
        return classDef.layout[p];
    }

    /** Whether {@code c} is a subclass of this model's class (caller holds a lock of the replica). */
    private boolean isSubclass(ClassDef c, ModelSet models) {
        int depth = 0;
        for (ClassDef s = models.superOf(c); s != null && depth++ <= BinaryCodec.MAX_SUPER_DEPTH;
                s = models.superOf(s)) {
            if (s == classDef) {
                return true;
            }
        }
        return false;
    }

    /** Checks an identifier a caller looks up: a String or a byte[]. */
    static Object lookupKey(Object id, String where) {
        if (!(id instanceof String) && !(id instanceof byte[])) {
            throw new IllegalArgumentException(where + ": an identifier to find is a String or a byte[], not "
                    + (id == null ? "null" : "a " + Values.className(id)));
        }
        return id;
    }

    /**
     * Gives an instance of this model a new identifier (stored form; null for none), refused when
     * another live instance holds it. A live instance's identifier is kept in {@link #ids}; any
     * other keeps its own (caller holds the write lock).
     */
    void changeId(Instance x, Object newId) {
        if (newId != null && x.pos >= 0) {
            int other = ids.putIfFree(x.pos, newId);
            if (other >= 0 && other != x.pos) {
                throw heldBy(newId);
            }
        } else if (newId != null) {
            if (ids.find(newId) >= 0) {
                throw heldBy(newId);
            }
            x.ownId(newId);
        } else if (x.pos < 0) {
            x.ownId(null);
        } else {
            ids.clear(x.pos);
        }
    }

    private ValueRefusedException heldBy(Object id) {
        StringBuilder b = new StringBuilder("model of class '").append(classDef.name)
                .append("' already has a live instance with identifier ");
        Values.format(b, id);
        return new ValueRefusedException(b.toString());
    }

    /** For example {@code Model 'Part' (12 instances, 2 deleted) in replica 'plant'}. */
    @Override
    public String toString() {
        Lock l = Locks.read(this);
        try {
            StringBuilder b = new StringBuilder("Model '").append(classDef.name).append("' (")
                    .append(instances.count).append(" instances");
            if (deleted != null && !deleted.isEmpty()) {
                b.append(", ").append(deleted.size()).append(" deleted");
            }
            b.append(')');
            Replica r = replica;
            b.append(r == null ? " in no replica" : " in replica '" + r.name + "'");
            return b.toString();
        } finally {
            l.unlock();
        }
    }
}
