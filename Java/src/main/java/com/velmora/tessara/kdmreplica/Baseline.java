package com.velmora.tessara.kdmreplica;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Objects;

/**
 * What the rows of one model were at the last commit (or since the replica was read, or rolled
 * back), kept from the model's first data change after it: {@link Replica#rollback()} puts them
 * back and {@link Replica#changes()} compares against them. A model with no change has none, and a
 * row never changed costs nothing: a row's committed identifier, values and state are kept when
 * it is first written or removed ({@link Instance#keep()}, which marks it {@link Instance#KEPT});
 * the order of the rows only when rows are first created, added or removed. Callers hold the
 * replica's write lock (a read lock to list changes).
 */
final class Baseline {
    /** A row's identifier, values (by layout position) and state at the last commit. */
    private static final class Kept {
        final Object id;
        final Object[] values;
        final AttributeDef[] layout;
        final byte state;

        Kept(Object id, Object[] values, AttributeDef[] layout, byte state) {
            this.id = id;
            this.values = values;
            this.layout = layout;
            this.state = state;
        }
    }

    private final Model model;
    /** The kept rows, in the order they were first changed (an Instance is equal only to itself). */
    private final LinkedHashMap<Instance, Kept> kept = new LinkedHashMap<>();
    /** The live rows in their committed order, taken before the first row was added or removed; null until then. */
    private Instance[] order;
    /** How many deleted instances waited for the commit then (the list only grows until a commit). */
    private final int deletedCount;

    Baseline(Model model) {
        this.model = model;
        this.deletedCount = model.deleted == null ? 0 : model.deleted.size();
    }

    /** Keeps a live row that has no {@link Instance#KEPT} mark, and marks it. */
    void keep(Instance x) {
        int row = x.pos;
        byte[] states = model.instances.states;
        kept.put(x, new Kept(model.ids.get(row), model.rowValues(row), model.alignedTo, states[row]));
        states[row] |= Instance.KEPT;
    }

    /** Before rows are first created, added or removed: the committed order of the rows. */
    void rowsChange() {
        if (order == null) {
            order = Arrays.copyOf(model.instances.items, model.instances.count);
        }
    }

    /**
     * Puts every row back as it was at the last commit: kept values, identifiers and states; rows
     * removed since come back (the same objects), rows created or added since leave the model
     * (deleted, detached from it). Only rows kept are written when no row was added or removed.
     */
    void restore() {
        InstanceSet set = model.instances;
        if (order == null) {
            for (Instance x : kept.keySet()) { // identifiers in two passes: two rows may have swapped theirs
                model.ids.clear(x.pos);
            }
            for (Map.Entry<Instance, Kept> e : kept.entrySet()) {
                int row = e.getKey().pos;
                Kept k = e.getValue();
                for (int p = 0; p < k.values.length; p++) {
                    model.store(p, row, k.values[p]);
                }
                if (k.id != null) {
                    model.ids.put(row, k.id);
                }
                set.states[row] = k.state;
            }
            return;
        }
        List<Instance> leaving = new ArrayList<>(Arrays.asList(set.items).subList(0, set.count));
        set.truncate(0); // each row takes its identifier, values and state along
        for (Instance x : order) {
            Kept k = kept.get(x);
            if (k != null) {
                x.values(k.values);
                x.ownId(k.id);
                x.state(k.state);
            }
            set.append(x);
        }
        ArrayList<Instance> deleted = model.deleted;
        if (deleted != null) {
            List<Instance> since = deleted.subList(deletedCount, deleted.size());
            leaving.addAll(since);
            since.clear();
        }
        for (Instance x : leaving) {
            if (x.pos < 0) {
                x.state(Instance.DELETED);
                x.forget();
            }
        }
    }

    /**
     * Adds this model's changes: rows created or added since the last commit, in row order; rows
     * kept and still live whose identifier or values differ, with the names of the attributes that
     * differ (none: only the identifier did); rows kept and no longer live.
     */
    void changes(List<Instance> created, List<Instance> modified, List<String[]> attributes, List<Instance> removed) {
        InstanceSet set = model.instances;
        for (int r = 0; r < set.count; r++) {
            if ((set.states[r] & Instance.KEPT) != 0) {
                Instance x = set.items[r];
                Kept k = kept.get(x);
                String[] differ = k == null ? null : differences(x, k);
                if (k == null) {
                    created.add(x);
                } else if (differ != null) {
                    modified.add(x);
                    attributes.add(differ);
                }
            }
        }
        for (Instance x : kept.keySet()) {
            if (x.pos < 0) {
                removed.add(x);
            }
        }
    }

    /** The attributes of a live row whose values differ from the kept ones (none for a row not kept). */
    String[] changedAttributes(Instance x) {
        Kept k = kept.get(x);
        String[] differ = k == null ? null : differences(x, k);
        return differ == null ? new String[0] : differ;
    }

    /** The attributes whose values differ from the kept ones, or null when nothing does. */
    private String[] differences(Instance x, Kept k) {
        List<String> names = new ArrayList<>();
        AttributeDef[] layout = model.alignedTo;
        List<AttributeDef> then = Arrays.asList(k.layout);
        for (int p = 0; p < layout.length; p++) {
            int q = then.indexOf(layout[p]);
            if (!Objects.deepEquals(q < 0 ? null : k.values[q], model.valueAt(p, x.pos))) {
                names.add(layout[p].name);
            }
        }
        boolean sameId = Objects.deepEquals(k.id, x.currentId());
        return names.isEmpty() && sameId ? null : names.toArray(new String[0]);
    }
}
