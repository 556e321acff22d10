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
    /** {@link #keep}'s slot for the identifier. */
    static final int ID = -1;
    /** {@link #keep}'s slot for every value and the identifier (before a removal). */
    static final int ALL = -2;
    /** A slot not kept: its value (or identifier) has not changed since the commit. */
    private static final Object UNKEPT = new Object();

    private final Model model;
    /** The layout when the first change came; {@link #slots} follow it. */
    private final AttributeDef[] layout;
    /**
     * While no row was added or removed and the layout stayed: by layout position (the identifier
     * after the last), null until a value there changes, then the committed value of each row
     * whose value there changed, {@link #UNKEPT} for the others. A row's first set allocates
     * nothing but the old value's box: the arrays come once per position changed.
     */
    private Object[][] slots;
    /** The committed state of each row marked {@link Instance#KEPT}, by row, in the same time. */
    private byte[] states;
    /**
     * Once rows were added or removed (positions move) or the layout changed: by instance, a record
     * of its committed values by layout position, identifier, state and layout ({@link #record}).
     */
    private IdentityHashMap<Instance, Object[]> byInstance;
    /** The live rows in their committed order, taken before the first row was added or removed; null until then. */
    private Instance[] order;
    /** How many deleted instances waited for the commit then (the list only grows until a commit). */
    private final int deletedCount;

    Baseline(Model model) {
        this.model = model;
        this.layout = model.alignedTo;
        this.slots = new Object[layout.length + 1][];
        this.deletedCount = model.deleted == null ? 0 : model.deleted.size();
    }

    /**
     * Before a live row's value at layout position {@code slot} (or its identifier, {@link #ID}, or
     * everything, {@link #ALL}) changes: keeps what it was at the commit, unless kept already. A row
     * first kept gets the {@link Instance#KEPT} mark; a marked row without a record is new since
     * the commit (nothing to keep). Only what changes is read: no other value is decoded.
     */
    void keep(Instance x, int slot) {
        int row = x.pos;
        byte[] live = model.instances.states;
        byte state = live[row];
        if ((state & Instance.KEPT) == 0) {
            live[row] |= Instance.KEPT;
            if (slots == null) {
                byInstance.put(x, record(state));
            } else {
                if (states == null) {
                    states = new byte[model.instances.count];
                }
                states[row] = state;
            }
        }
        Object[] k = slots == null ? byInstance.get(x) : null;
        int width = model.alignedTo.length; // the baseline's layout while there are slots
        int from = slot == ALL ? 0 : slot == ID ? width : slot;
        for (int p = from, last = slot == ALL ? width : from; p <= last; p++) {
            if (slots == null) {
                keepIn(k, p == width ? ID : p, row);
                continue;
            }
            Object[] s = slots[p];
            if (s == null) {
                s = slots[p] = new Object[model.instances.count];
                Arrays.fill(s, UNKEPT);
            }
            if (s[row] == UNKEPT) {
                s[row] = p == width ? model.ids.get(row) : model.valueAt(p, row);
            }
        }
    }

    /** Keeps a value (or the identifier) of a row in its record, when it has one and not yet (positions of the current layout). */
    private void keepIn(Object[] k, int slot, int row) {
        if (k == null) {
            return;
        }
        int at = slot == ID ? k.length - 3 : Arrays.asList(layoutOf(k)).indexOf(model.alignedTo[slot]);
        if (at >= 0 && k[at] == UNKEPT) {
            k[at] = slot == ID ? model.ids.get(row) : model.valueAt(slot, row);
        }
    }

    /** A record of nothing kept yet: a slot per layout position, then the identifier's, the state and the layout. */
    private Object[] record(byte state) {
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

    /** The record of row {@code r} from {@link #slots}, or null when it is not marked. */
    private Object[] recordOf(int r) {
        if ((model.instances.states[r] & Instance.KEPT) == 0) {
            return null;
        }
        Object[] k = record(states[r]);
        for (int p = 0; p < slots.length; p++) {
            k[p] = slots[p] == null ? UNKEPT : slots[p][r];
        }
        return k;
    }

    /**
     * Before rows are first created, added or removed: the committed order of the rows. Before
     * that, or a change of layout: the kept values go to records by instance.
     */
    void rowsChange() {
        InstanceSet set = model.instances;
        if (order == null) {
            order = Arrays.copyOf(set.items, set.count);
        }
        if (slots != null) {
            byInstance = new IdentityHashMap<>();
            for (int r = 0; states != null && r < set.count; r++) {
                Object[] k = recordOf(r);
                if (k != null) {
                    byInstance.put(set.items[r], k);
                }
            }
            slots = null;
            states = null;
        }
    }

    /** The kept record of a live row, or null. */
    private Object[] kept(Instance x) {
        return slots == null ? byInstance.get(x) : states == null ? null : recordOf(x.pos);
    }

    /**
     * Puts every row back as it was at the last commit: kept values, identifiers and states; rows
     * removed since come back (the same objects), rows created or added since leave the model
     * (deleted, detached from it). While no row was added or removed, only the values kept are
     * written back.
     */
    void restore() {
        InstanceSet set = model.instances;
        if (slots != null) {
            Object[] ids = slots[layout.length];
            for (int r = 0; ids != null && r < ids.length; r++) { // first all, then: two rows may have swapped theirs
                if (ids[r] != UNKEPT) {
                    model.ids.clear(r);
                }
            }
            for (int r = 0; ids != null && r < ids.length; r++) {
                if (ids[r] != UNKEPT && ids[r] != null) {
                    model.ids.put(r, ids[r]);
                }
            }
            for (int p = 0; p < layout.length; p++) {
                Object[] s = slots[p];
                for (int r = 0; s != null && r < s.length; r++) {
                    if (s[r] != UNKEPT) {
                        model.store(p, r, s[r]);
                    }
                }
            }
            for (int r = 0; states != null && r < states.length; r++) {
                if ((set.states[r] & Instance.KEPT) != 0) {
                    set.states[r] = states[r];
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
