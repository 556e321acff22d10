package com.velmora.tessara.kdmreplica;

import java.util.Arrays;
import java.util.HashMap;

/**
 * An index on one column: the rows holding each value (arrays by content, instances by identity,
 * as {@link Values#key} compares them). The column keeps it up to date on every write, and
 * rebuilds it when its rows move.
 *
 * <p>Whole numbers, the common keys (Integers, Longs, and dates as their milliseconds), sit in an
 * open-addressing table of their own: a lookup reads one key and one row instead of a map entry,
 * its key and its value, each an object of its own. A column holds one type, so an Integer and a
 * Long never meet in one index.
 */
final class ValueIndex {
    private static final int[] NONE = new int[0];
    /** In {@link #at}, the row of a key that several rows hold: their list is in {@link #rows}. */
    private static final int MANY = -1;

    /**
     * Key to an Integer row, or to an int[] whose element 0 counts the rows that follow, ascending:
     * a row appended at the end costs no search, and a write among many equal values moves the
     * rows after it instead of looking through all of them. A whole-number key is here (as a Long)
     * only with a list.
     */
    private final HashMap<Object, Object> rows = new HashMap<>();
    /**
     * The whole-number keys, in linear probing order: slot s holds key {@code keys[s]} for row
     * {@code at[s] - 1}, or {@link #MANY}; a free slot has 0 in {@code at}. The slot count is a
     * power of two, at most 3/4 used.
     */
    private long[] keys = new long[0];
    private int[] at = new int[0];
    private int wholeKeys;

    /** Whether a stored value is a whole number the table keeps. */
    private static boolean whole(Object v) {
        return v instanceof Integer || v instanceof Long;
    }

    void add(Object stored, int row) {
        if (whole(stored)) {
            addWhole(((Number) stored).longValue(), row);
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
        if (whole(stored)) {
            removeWhole(((Number) stored).longValue(), row);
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
        return whole(query) ? findWhole(((Number) query).longValue()) : rowsOf(rows.get(Values.key(query)));
    }

    /** The rows holding the whole number {@code key} (an Integer or a Long column's), ascending. */
    int[] findWhole(long key) {
        int s = slotOf(key);
        int v = s < 0 ? 0 : at[s];
        if (v != MANY) {
            return v == 0 ? NONE : new int[] {v - 1};
        }
        return rowsOf(rows.get(key));
    }

    /** The rows of an entry of {@link #rows} (null for none). */
    private static int[] rowsOf(Object had) {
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
        keys = new long[0];
        at = new int[0];
        wholeKeys = 0;
        int[] direct = c instanceof Column.Ints ? ((Column.Ints) c).v : null;
        for (int r = 0; r < count; r++) {
            if (c.has(r)) {
                if (direct != null) {
                    addWhole(direct[r], r);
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

    // ---- whole-number keys

    private static int hash(long key) {
        long h = key * 0x9E3779B97F4A7C15L;
        return (int) (h ^ (h >>> 32));
    }

    /** The slot holding {@code key}, or -1. */
    private int slotOf(long key) {
        int mask = at.length - 1;
        if (mask < 0) {
            return -1;
        }
        for (int s = hash(key) & mask;; s = (s + 1) & mask) {
            if (at[s] == 0) {
                return -1;
            }
            if (keys[s] == key) {
                return s;
            }
        }
    }

    private void addWhole(long key, int row) {
        int s = slotOf(key);
        if (s < 0) {
            if ((wholeKeys + 1) * 4L > at.length * 3L) {
                grow();
            }
            int mask = at.length - 1;
            s = hash(key) & mask;
            while (at[s] != 0) {
                s = (s + 1) & mask;
            }
            keys[s] = key;
            at[s] = row + 1;
            wholeKeys++;
            return;
        }
        int v = at[s];
        if (v == MANY) {
            addToList(key, (int[]) rows.get(key), row);
        } else if (v - 1 != row) {
            rows.put(key, pair(v - 1, row));
            at[s] = MANY;
        }
    }

    private void removeWhole(long key, int row) {
        int s = slotOf(key);
        if (s < 0) {
            return;
        }
        int v = at[s];
        if (v == MANY) {
            int left = removeFromList((int[]) rows.get(key), row);
            if (left >= 0) {
                rows.remove(key);
                at[s] = left + 1;
            }
        } else if (v - 1 == row) {
            free(s);
        }
    }

    /** Frees a slot; the keys after it that probed past it move back (no tombstones). */
    private void free(int s) {
        int mask = at.length - 1;
        for (int next = (s + 1) & mask; at[next] != 0; next = (next + 1) & mask) {
            int home = hash(keys[next]) & mask;
            if (((next - home) & mask) >= ((next - s) & mask)) {
                keys[s] = keys[next];
                at[s] = at[next];
                s = next;
            }
        }
        keys[s] = 0;
        at[s] = 0;
        wholeKeys--;
    }

    /** A table of twice the slots, the keys moved in. */
    private void grow() {
        long[] oldKeys = keys;
        int[] oldAt = at;
        int slots = Math.max(16, oldAt.length * 2);
        keys = new long[slots];
        at = new int[slots];
        int mask = slots - 1;
        for (int s = 0; s < oldAt.length; s++) {
            if (oldAt[s] != 0) {
                int t = hash(oldKeys[s]) & mask;
                while (at[t] != 0) {
                    t = (t + 1) & mask;
                }
                keys[t] = oldKeys[s];
                at[t] = oldAt[s];
            }
        }
    }
}
