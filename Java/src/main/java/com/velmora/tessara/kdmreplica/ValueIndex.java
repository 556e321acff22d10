package com.velmora.tessara.kdmreplica;

import java.util.Arrays;
import java.util.HashMap;

/**
 * An index on one column: the rows holding each value (arrays by content, instances by identity,
 * as {@link Values#key} compares them). The column keeps it up to date on every write, and
 * rebuilds it when its rows move.
 */
final class ValueIndex {
    private static final int[] NONE = new int[0];

    /**
     * Key to an Integer row, or to an int[] whose element 0 counts the rows that follow, ascending:
     * a row appended at the end costs no search, and a write among many equal values moves the
     * rows after it instead of looking through all of them.
     */
    private final HashMap<Object, Object> rows = new HashMap<>();

    void add(Object stored, int row) {
        if (stored == null) {
            return;
        }
        Object key = Values.key(stored);
        Object had = rows.get(key);
        if (had == null) {
            rows.put(key, row);
        } else if (had instanceof Integer) {
            int h = (Integer) had;
            if (h != row) {
                rows.put(key, h < row ? new int[] {2, h, row, 0} : new int[] {2, row, h, 0});
            }
        } else {
            int[] list = (int[]) had;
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
    }

    void remove(Object stored, int row) {
        if (stored == null) {
            return;
        }
        Object key = Values.key(stored);
        Object had = rows.get(key);
        if (had instanceof Integer) {
            if ((Integer) had == row) {
                rows.remove(key);
            }
        } else if (had != null) {
            int[] list = (int[]) had;
            int n = list[0];
            int at = Arrays.binarySearch(list, 1, n + 1, row);
            if (at > 0) {
                System.arraycopy(list, at + 1, list, at, n - at);
                list[0] = --n;
                if (n == 1) {
                    rows.put(key, list[1]);
                }
            }
        }
    }

    /** The rows holding a value equal to {@code query} (a stored form, not null), ascending. */
    int[] find(Object query) {
        Object had = rows.get(Values.key(query));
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
        for (int r = 0; r < count; r++) {
            if (c.has(r)) {
                add(c.load(r), r);
            }
        }
    }
}
