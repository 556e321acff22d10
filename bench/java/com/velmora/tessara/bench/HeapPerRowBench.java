package com.velmora.tessara.bench;

import com.velmora.tessara.kdmreplica.AttributeDef;
import com.velmora.tessara.kdmreplica.AttributeType;
import com.velmora.tessara.kdmreplica.ClassDef;
import com.velmora.tessara.kdmreplica.Columns;
import com.velmora.tessara.kdmreplica.Instance;
import com.velmora.tessara.kdmreplica.Model;
import com.velmora.tessara.kdmreplica.Replica;
import java.lang.management.ManagementFactory;
import java.lang.ref.Reference;

/**
 * Heap bytes per row, by value type: for each type (single and multi-valued), a replica of one
 * class with one attribute of it, filled with N instances that all have a value (texts of 12
 * characters, binaries of 16 bytes, lists of 3 elements) through {@code Columns.create} and
 * committed; the heap in use after collections, less the same replica's instances without values,
 * divided by N. A line for rows without values and one for a text identifier of 10 characters.
 *
 * <p>Usage: {@code HeapPerRowBench [instances]} (default 1000000).
 */
public final class HeapPerRowBench {
    private HeapPerRowBench() {
    }

    private static long heapUsed() {
        for (int i = 0; i < 3; i++) {
            System.gc();
        }
        return ManagementFactory.getMemoryMXBean().getHeapMemoryUsage().getUsed();
    }

    private static Object column(AttributeType t, boolean multi, int n, Instance[] targets) {
        switch (t) {
            case Integer: {
                if (!multi) {
                    int[] v = new int[n];
                    for (int r = 0; r < n; r++) {
                        v[r] = r * 7;
                    }
                    return v;
                }
                int[] v = new int[3 * n];
                for (int i = 0; i < v.length; i++) {
                    v[i] = i;
                }
                return new Object[] {v, offsets(n, 3)};
            }
            case Double: return multi ? new Object[] {new double[3 * n], offsets(n, 3)} : new double[n];
            case Date:
            case Long: return multi ? new Object[] {new long[3 * n], offsets(n, 3)} : new long[n];
            case Boolean: return multi ? new Object[] {new boolean[3 * n], offsets(n, 3)} : new boolean[n];
            case String: {
                char[] c = new char[12 * (multi ? 3 : 1) * n];
                for (int i = 0; i < c.length; i++) {
                    c[i] = (char) ('a' + i % 26);
                }
                int items = multi ? 3 * n : n;
                return multi ? new Object[] {c, offsets(items, 12), offsets(n, 3)} : new Object[] {c, offsets(n, 12)};
            }
            case Binary: {
                int items = multi ? 3 * n : n;
                byte[] b = new byte[16 * items];
                return multi ? new Object[] {b, offsets(items, 16), offsets(n, 3)} : new Object[] {b, offsets(n, 16)};
            }
            case Decimal: { // texts of 8 characters: "0001.234", with a scale of 3
                int items = multi ? 3 * n : n;
                byte[] b = new byte[8 * items];
                for (int i = 0; i < items; i++) {
                    String s = String.format("%04d.%03d", i % 10000, i % 1000);
                    System.arraycopy(s.getBytes(java.nio.charset.StandardCharsets.US_ASCII), 0, b, 8 * i, 8);
                }
                return multi ? new Object[] {b, offsets(items, 8), offsets(n, 3)} : new Object[] {b, offsets(n, 8)};
            }
            default: {
                Instance[] v = new Instance[(multi ? 3 : 1) * n];
                for (int i = 0; i < v.length; i++) {
                    v[i] = targets[i % targets.length];
                }
                return multi ? new Object[] {v, offsets(n, 3)} : v;
            }
        }
    }

    private static int[] offsets(int rows, int each) {
        int[] o = new int[rows + 1];
        for (int r = 0; r <= rows; r++) {
            o[r] = r * each;
        }
        return o;
    }

    /** Heap per row of N instances of a class with attribute type t (null: no attribute), with values or not. */
    private static double perRow(AttributeType t, boolean multi, boolean ids, int n) {
        Replica r = new Replica("heap");
        Model m = new Model(new ClassDef("Row"));
        Model other = new Model(new ClassDef("Other"));
        r.getModels().add(m);
        r.getModels().add(other);
        Instance[] targets = Columns.create(other, 1000, new String[0], new Object[0], null);
        String[] names = new String[0];
        Object[] columns = new Object[0];
        if (t != null) {
            AttributeDef a = new AttributeDef("a", t);
            a.setMultiValuation(multi);
            m.getClassDef().getAttributes().add(a);
            names = new String[] {"a"};
            columns = new Object[] {column(t, multi, n, targets)};
        }
        long before = heapUsed();
        Instance[] made = Columns.create(m, n, names, columns, null);
        if (ids) {
            for (int i = 0; i < n; i++) {
                made[i].setID(String.format("row-%06d", i));
            }
        }
        made = null;
        r.commit();
        long after = heapUsed(); // the input columns are held across both readings
        Reference.reachabilityFence(columns);
        double bytes = (double) (after - before) / n;
        if (r.getModels().getCount() != 2) {
            throw new IllegalStateException("the replica lost a model");
        }
        return bytes;
    }

    public static void main(String[] args) {
        int n = args.length > 0 ? Integer.parseInt(args[0]) : 1000000;
        perRow(AttributeType.Integer, false, false, Math.min(n, 100000)); // warm-up
        double bare = perRow(null, false, false, n);
        System.out.printf("Heap bytes per row among %d rows, after collections (rows of one class, each value"
                + " type alone; texts of 12 characters, binaries of 16 bytes, lists of 3 elements):%n", n);
        System.out.printf("  an instance without values    %6.1f%n", bare);
        System.out.printf("  a text identifier (10 chars)  %6.1f   (beyond the instance)%n",
                perRow(null, false, true, n) - bare);
        for (AttributeType t : AttributeType.values()) {
            for (boolean multi : new boolean[] {false, true}) {
                System.out.printf("  %-13s %-15s %6.1f   (beyond the instance)%n", t, multi ? "list of 3" : "value",
                        perRow(t, multi, false, n) - bare);
            }
        }
    }
}
