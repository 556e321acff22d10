package com.velmora.tessara.kdmreplica;

import java.util.Arrays;
import java.util.HashMap;

/**
 * An index on one column: the rows holding each value (arrays by content, instances by identity,
 * as {@link Values#key} compares them). The column keeps it up to date on every write, and
 * rebuilds it when its rows move.
 *
 * <p>Integer values, the common key, sit in an open-addressing table of their own: a lookup reads
 * one pair of ints instead of a map entry, its key and its value, each an object of its own.
 */
final class ValueIndex {
    private static final int[] NONE = new int[0];
    /** In {@link #ints}, the row of a key that several rows hold: their list is in {@link #rows}. */
    private static final int MANY = -1;

    /**
     * Key to an Integer row, or to an int[] whose element 0 counts the rows that follow, ascending:
     * a row appended at the end costs no search, and a write among many equal values moves the
     * rows after it instead of looking through all of them. An Integer key is here only with a list.
     */
    private final HashMap<Object, Object> rows = new HashMap<>();
    /**
     * The Integer keys: pairs (key, row + 1) in linear probing order, or (key, {@link #MANY}); a
     * free slot has 0 for its row. The slot count is a power of two, at most 3/4 used.
     */
    private int[] ints = new int[0];
    private int intKeys;

    void add(Object stored, int row) {
        if (stored instanceof Integer) {
            addInt((Integer) stored, row);
        } else if (stored != null) {
            Object key = Values.key(stored);
            Object had = rows.get(key);
            if (had == null) {
                rows.put(key, row);
            } else if (had instanceof Integer) {
                int h = (Integer) had;
                if (h != row) {
                    rows.put(key, pair(h, row));
                }
            } else {
                addToList(key, (int[]) had, row);
            }
        }
    }

    void remove(Object stored, int row) {
        if (stored instanceof Integer) {
            removeInt((Integer) stored, row);
        } else if (stored != null) {
            Object key = Values.key(stored);
            Object had = rows.get(key);
            if (had instanceof Integer) {
                if ((Integer) had == row) {
                    rows.remove(key);
                }
            } else if (had != null) {
                int left = removeFromList((int[]) had, row);
                if (left >= 0) {
                    rows.put(key, left);
                }
            }
        }
    }

    /** The rows holding a value equal to {@code query} (a stored form, not null), ascending. */
    int[] find(Object query) {
        Object had;
        if (query instanceof Integer) {
            int s = slotOf((Integer) query);
            int v = s < 0 ? 0 : ints[s + 1];
            if (v != MANY) {
                return v == 0 ? NONE : new int[] {v - 1};
            }
            had = rows.get(query);
        } else {
            had = rows.get(Values.key(query));
        }
        if (had == null) {
            return NONE;
        }
        if (had instanceof Integer) {
            return new int[] {(Integer) had};
        }
        int[] list = (int[]) had;
        return Arrays.copyOfRange(list, 1, list[0] + 1);
    }

    /** Indexes every row of the column from scratch. */
    void rebuild(Column c, int count) {
        rows.clear();
        ints = new int[0];
        intKeys = 0;
        int[] direct = c instanceof Column.Ints ? ((Column.Ints) c).v : null;
        for (int r = 0; r < count; r++) {
            if (c.has(r)) {
                if (direct != null) {
                    addInt(direct[r], r);
                } else {
                    add(c.load(r), r);
                }
            }
        }
    }

    // ---- lists of rows

    private static int[] pair(int a, int b) {
        return a < b ? new int[] {2, a, b, 0} : new int[] {2, b, a, 0};
    }

    /** Adds a row to the list of a key (a new array replaces it under the key when it grows). */
    private void addToList(Object key, int[] list, int row) {
        int n = list[0];
        int at = list[n] < row ? n + 1 : Arrays.binarySearch(list, 1, n + 1, row);
        if (at > 0 && at <= n) {
            return; // held already
        }
        at = at > n ? at : -at - 1;
        if (n + 1 == list.length) {
            list = Arrays.copyOf(list, list.length * 2);
            rows.put(key, list);
        }
        System.arraycopy(list, at, list, at + 1, n + 1 - at);
        list[at] = row;
        list[0] = n + 1;
    }

    /** Takes a row out of a list; answers the one row left when only one is, else -1. */
    private static int removeFromList(int[] list, int row) {
        int n = list[0];
        int at = Arrays.binarySearch(list, 1, n + 1, row);
        if (at > 0) {
            System.arraycopy(list, at + 1, list, at, n - at);
            list[0] = --n;
        }
        return n == 1 ? list[1] : -1;
    }

    // ---- Integer keys

    private static int hash(int key) {
        int h = key * 0x9E3779B9;
        return h ^ (h >>> 16);
    }

    /** The slot (an even position of {@link #ints}) holding {@code key}, or -1. */
    private int slotOf(int key) {
        int mask = ints.length - 1;
        if (mask < 0) {
            return -1;
        }
        for (int s = (hash(key) << 1) & mask;; s = (s + 2) & mask) {
            int v = ints[s + 1];
            if (v == 0) {
                return -1;
            }
            if (ints[s] == key) {
                return s;
            }
        }
    }

    private void addInt(int key, int row) {
        int s = slotOf(key);
        if (s < 0) {
            if ((intKeys + 1) * 4L > (ints.length >> 1) * 3L) {
                grow();
            }
            int mask = ints.length - 1;
            s = (hash(key) << 1) & mask;
            while (ints[s + 1] != 0) {
                s = (s + 2) & mask;
            }
            ints[s] = key;
            ints[s + 1] = row + 1;
            intKeys++;
            return;
        }
        int v = ints[s + 1];
        if (v == MANY) {
            addToList(key, (int[]) rows.get(key), row);
        } else if (v - 1 != row) {
            rows.put(key, pair(v - 1, row));
            ints[s + 1] = MANY;
        }
    }

    private void removeInt(int key, int row) {
        int s = slotOf(key);
        if (s < 0) {
            return;
        }
        int v = ints[s + 1];
        if (v == MANY) {
            int left = removeFromList((int[]) rows.get(key), row);
            if (left >= 0) {
                rows.remove(key);
                ints[s + 1] = left + 1;
            }
        } else if (v - 1 == row) {
            free(s);
        }
    }

    /** Frees a slot; the pairs after it that probed past it move back (no tombstones). */
    private void free(int s) {
        int mask = ints.length - 1;
        for (int next = (s + 2) & mask; ints[next + 1] != 0; next = (next + 2) & mask) {
            int home = (hash(ints[next]) << 1) & mask;
            if (((next - home) & mask) >= ((next - s) & mask)) {
                ints[s] = ints[next];
                ints[s + 1] = ints[next + 1];
                s = next;
            }
        }
        ints[s] = 0;
        ints[s + 1] = 0;
        intKeys--;
    }

    /** A table of twice the slots, the pairs moved in. */
    private void grow() {
        int[] old = ints;
        int slots = Math.max(16, old.length); // twice the slots: old.length is two ints per slot
        ints = new int[slots * 2];
        int mask = ints.length - 1;
        for (int s = 0; s < old.length; s += 2) {
            if (old[s + 1] != 0) {
                int t = (hash(old[s]) << 1) & mask;
                while (ints[t + 1] != 0) {
                    t = (t + 2) & mask;
                }
                ints[t] = old[s];
                ints[t + 1] = old[s + 1];
            }
        }
    }
}
