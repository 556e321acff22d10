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

    /** Key to an Integer row, or to an int[] whose element 0 counts the rows that follow. */
    private final HashMap<Object, Object> rows = new HashMap<>();

    void add(Object stored, int row) {
        if (stored == null) {
            return;
        }
        rows.merge(Values.key(stored), row, (had, one) -> {
            int r = (Integer) one;
            if (had instanceof Integer) {
                return new int[] {2, (Integer) had, r, 0};
            }
            int[] list = (int[]) had;
            int n = list[0];
            if (n + 1 == list.length) {
                list = Arrays.copyOf(list, list.length * 2);
            }
            list[n + 1] = r;
            list[0] = n + 1;
            return list;
        });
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
            for (int i = 1; i <= n; i++) {
                if (list[i] == row) {
                    list[i] = list[n];
                    list[0] = --n;
                    break;
                }
            }
            if (n == 1) {
                rows.put(key, list[1]);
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
        int[] out = Arrays.copyOfRange(list, 1, list[0] + 1);
        Arrays.sort(out);
        return out;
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
