package com.velmora.tessara.kdmreplica;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Objects;

/**
 * What the rows of one model were at the last commit (or since the replica was read, or rolled
 * back), kept from the model's first data change after it: {@link Replica#rollback()} puts them
 * back and {@link Replica#changes()} compares against them. A model with no change has none, and a
 * row never changed costs nothing: a row's committed state, and each value (or identifier) as it
 * is first written, or all when the row is removed, are kept ({@link Instance#keep(int)}; the row
 * is marked {@link Instance#KEPT});
 * the order of the rows only when rows are first created, added or removed. Callers hold the
 * replica's write lock (a read lock to list changes).
 */
final class Baseline {
    private final Model model;
    /**
     * The kept rows while no row was added or removed: by row, the row's committed values by
     * layout position, then its identifier, state and layout ({@link #record}); null for a row not
     * kept. No map on the path of a row's first set: an array of the model's row count at its first.
     */
    private Object[][] byRow;
    /** The kept rows once rows were added or removed (positions then move); null until then. */
    private IdentityHashMap<Instance, Object[]> byInstance;
    /** The live rows in their committed order, taken before the first row was added or removed; null until then. */
    private Instance[] order;
    /** How many deleted instances waited for the commit then (the list only grows until a commit). */
    private final int deletedCount;

    Baseline(Model model) {
        this.model = model;
        this.deletedCount = model.deleted == null ? 0 : model.deleted.size();
    }

    /** {@link #keep}'s slot for the identifier. */
    static final int ID = -1;
    /** {@link #keep}'s slot for every value and the identifier (before a removal). */
    static final int ALL = -2;
    /** A slot not kept: its value (or identifier) has not changed since the commit. */
    private static final Object UNKEPT = new Object();

    /**
     * Before a live row's value at layout position {@code slot} (or its identifier, {@link #ID}, or
     * everything, {@link #ALL}) changes: keeps what it was at the commit, unless kept already. A row
     * first kept gets a record and the {@link Instance#KEPT} mark; a row marked without a record is
     * new since the commit (nothing to keep). Only the slot changed is read: no other value is
     * decoded on a row's first set.
     */
    void keep(Instance x, int slot) {
        int row = x.pos;
        byte[] states = model.instances.states;
        Object[] k;
        if ((states[row] & Instance.KEPT) == 0) {
            k = record(states[row]);
            file(x, k);
            states[row] |= Instance.KEPT;
        } else if ((k = kept(x)) == null) {
            return;
        }
        int width = k.length - 3;
        for (int p = slot == ALL ? 0 : slot == ID ? width : slot, last = slot == ALL ? width : p; p <= last; p++) {
            if (k[p] == UNKEPT) {
                k[p] = p == width ? model.ids.get(row) : model.valueAt(p, row);
            }
        }
    }

    private void file(Instance x, Object[] k) {
        int row = x.pos;
        if (order == null) {
            if (byRow == null || row >= byRow.length) {
                byRow = Arrays.copyOf(byRow == null ? new Object[0][] : byRow, Math.max(row + 1, model.instances.count));
            }
            byRow[row] = k;
        } else {
            byInstance.put(x, k);
        }
    }

    /** A record of nothing kept yet: a slot per layout position, then the identifier's, the state and the layout. */
    private Object[] record(byte state) {
        AttributeDef[] layout = model.alignedTo;
        Object[] k = new Object[layout.length + 3];
        Arrays.fill(k, 0, layout.length + 1, UNKEPT);
        k[layout.length + 1] = state;
        k[layout.length + 2] = layout;
        return k;
    }

    private static AttributeDef[] layoutOf(Object[] k) {
        return (AttributeDef[]) k[k.length - 1];
    }

    private static Object idOf(Object[] k) {
        return k[k.length - 3];
    }

    private static byte stateOf(Object[] k) {
        return (Byte) k[k.length - 2];
    }

    /** Before rows are first created, added or removed: the committed order of the rows, and the kept rows by instance. */
    void rowsChange() {
        if (order != null) {
            return;
        }
        InstanceSet set = model.instances;
        order = Arrays.copyOf(set.items, set.count);
        byInstance = new IdentityHashMap<>();
        for (int r = 0; byRow != null && r < byRow.length; r++) {
            if (byRow[r] != null) {
                byInstance.put(set.items[r], byRow[r]);
            }
        }
        byRow = null;
    }

    /** The kept record of a live row, or null. */
    private Object[] kept(Instance x) {
        if (order != null) {
            return byInstance.get(x);
        }
        return byRow != null && x.pos < byRow.length ? byRow[x.pos] : null;
    }

    /**
     * Puts every row back as it was at the last commit: kept values, identifiers and states; rows
     * removed since come back (the same objects), rows created or added since leave the model
     * (deleted, detached from it). Only rows kept are written when no row was added or removed.
     */
    void restore() {
        InstanceSet set = model.instances;
        if (order == null) {
            for (int r = 0; byRow != null && r < byRow.length; r++) { // identifiers first: two rows may have swapped theirs
                if (byRow[r] != null && idOf(byRow[r]) != UNKEPT) {
                    model.ids.clear(r);
                }
            }
            for (int r = 0; byRow != null && r < byRow.length; r++) {
                Object[] k = byRow[r];
                if (k != null) {
                    for (int p = 0, n = k.length - 3; p < n; p++) {
                        if (k[p] != UNKEPT) {
                            model.store(p, r, k[p]);
                        }
                    }
                    Object id = idOf(k);
                    if (id != UNKEPT && id != null) {
                        model.ids.put(r, id);
                    }
                    set.states[r] = stateOf(k);
                }
            }
            return;
        }
        List<Instance> leaving = new ArrayList<>(Arrays.asList(set.items).subList(0, set.count));
        set.truncate(0); // each row takes its identifier, values and state along
        for (Instance x : order) {
            Object[] k = byInstance.get(x);
            if (k != null) { // what a row left with, as committed where it changed
                Object[] v = x.values();
                for (int p = 0; p < v.length; p++) {
                    v[p] = k[p] == UNKEPT ? v[p] : k[p];
                }
                x.ownId(idOf(k) == UNKEPT ? x.ownId() : idOf(k));
                x.state(stateOf(k));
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
                Object[] k = kept(x);
                String[] differ = k == null ? null : differences(x, k);
                if (k == null) {
                    created.add(x);
                } else if (differ != null) {
                    modified.add(x);
                    attributes.add(differ);
                }
            }
        }
        for (Instance x : order == null ? new Instance[0] : order) {
            if (x.pos < 0) {
                removed.add(x);
            }
        }
    }

    /** The attributes of a live row whose values differ from the kept ones (none for a row not kept). */
    String[] changedAttributes(Instance x) {
        Object[] k = kept(x);
        String[] differ = k == null ? null : differences(x, k);
        return differ == null ? new String[0] : differ;
    }

    /** The attributes whose values differ from the kept ones, or null when nothing does. */
    private String[] differences(Instance x, Object[] k) {
        List<String> names = new ArrayList<>();
        AttributeDef[] layout = model.alignedTo;
        List<AttributeDef> then = Arrays.asList(layoutOf(k));
        for (int p = 0; p < layout.length; p++) {
            int q = then.indexOf(layout[p]);
            Object was = q < 0 ? null : k[q];
            if (was != UNKEPT && !Objects.deepEquals(was, model.valueAt(p, x.pos))) {
                names.add(layout[p].name);
            }
        }
        boolean sameId = idOf(k) == UNKEPT || Objects.deepEquals(idOf(k), x.currentId());
        return names.isEmpty() && sameId ? null : names.toArray(new String[0]);
    }
}
