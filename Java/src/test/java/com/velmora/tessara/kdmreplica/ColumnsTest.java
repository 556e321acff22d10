package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.Fx.*;
import static org.junit.jupiter.api.Assertions.*;

import com.velmora.tessara.kdmreplica.vrattributes.AccessMode;
import static java.nio.charset.StandardCharsets.UTF_8;

import java.lang.reflect.Array;
import java.util.Arrays;
import java.util.Date;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.api.Test;

/** Bulk columns: every type through create and get against getValue, all-or-nothing refusals, states, masks. */
class ColumnsTest {
    /** Every type but Decimal, whose columns cross as texts (the native decimal tests take them through batches). */
    private static final AttributeType[] TYPES = Arrays.stream(AttributeType.values())
            .filter(t -> t != AttributeType.Decimal).toArray(AttributeType[]::new);
    private static final int N = TYPES.length;
    private static final String[] NAMES = new String[2 * N];

    static {
        for (int t = 0; t < N; t++) {
            NAMES[t] = "s" + TYPES[t];
            NAMES[t + N] = "m" + TYPES[t];
        }
    }

    /** "All" with s/m attributes of every type, "Sub(All)", "Other" whose sInteger is a String. */
    private static Replica schema() {
        StringBuilder b = new StringBuilder("All: ro Integer");
        for (AttributeType t : TYPES) {
            b.append(", s").append(t).append(' ').append(t).append(", m").append(t).append(' ').append(t).append('*');
        }
        Replica r = Fx.replica("cols", b + "; Sub(All): extra Integer; Other: sInteger String");
        r.getAttributeDef("ro").setAccessMode(AccessMode.Read);
        return r;
    }

    /** Row r of a column in the form getValue returns (dates as Date), or null for a Relationship without one. */
    private static Object cell(AttributeType t, boolean multi, Object col, int r) {
        Object[] a = col instanceof Object[] && (multi || t == AttributeType.String || t == AttributeType.Binary)
                ? (Object[]) col : null;
        if (!multi) {
            if (a != null) {
                int[] o = (int[]) a[1];
                return t == AttributeType.String && a[0] instanceof char[] ? new String((char[]) a[0], o[r], o[r + 1] - o[r])
                        : t == AttributeType.String ? new String((byte[]) a[0], o[r], o[r + 1] - o[r], UTF_8)
                        : Arrays.copyOfRange((byte[]) a[0], o[r], o[r + 1]);
            }
            Object v = Array.get(col, r);
            return t == AttributeType.Date ? new Date((Long) v) : v;
        }
        int[] rows = (int[]) a[a.length - 1];
        Object out = Array.newInstance(t == AttributeType.Date ? Date.class : t == AttributeType.String ? String.class
                : t == AttributeType.Binary ? byte[].class : a[0].getClass().getComponentType(), rows[r + 1] - rows[r]);
        for (int e = rows[r]; e < rows[r + 1]; e++) {
            Object v = a.length == 3 ? cell(t, false, new Object[] {a[0], a[1]}, e) : Array.get(a[0], e);
            Array.set(out, e - rows[r], t == AttributeType.Date ? new Date((Long) v) : v);
        }
        return out;
    }

    /** Columns of 3 rows for NAMES; texts with NUL and a supplementary character (UTF-16 and UTF-8), empty values and lists. */
    private static Object[] columns(Instance a, Instance b) {
        return new Object[] {new int[] {7, Integer.MIN_VALUE, 0}, new double[] {Double.NaN, -0.0, 1e300},
            new Object[] {"h\u00e9\ud83d\ude00".toCharArray(), new int[] {0, 2, 2, 4}}, new long[] {-1, Long.MAX_VALUE, 0},
            new boolean[] {true, false, true}, new Object[] {new byte[] {1, 2, 3}, new int[] {0, 0, 3, 3}},
            new Object[] {a, b, a}, new long[] {Long.MIN_VALUE, Long.MAX_VALUE, 0},
            new Object[] {new int[] {1, 2, 3}, new int[] {0, 0, 1, 3}},
            new Object[] {new double[] {0.5, -1}, new int[] {0, 2, 2, 2}},
            new Object[] {"ab\u0000c\ud83d\ude00".getBytes(UTF_8), new int[] {0, 2, 3, 4, 8}, new int[] {0, 1, 1, 4}},
            new Object[] {new long[] {5, -5}, new int[] {0, 1, 1, 2}},
            new Object[] {new boolean[] {false, true, true}, new int[] {0, 3, 3, 3}},
            new Object[] {new byte[] {9, 8, 7}, new int[] {0, 0, 3}, new int[] {0, 2, 2, 2}},
            new Object[] {new Instance[] {b, a, b}, new int[] {0, 0, 3, 3}},
            new Object[] {new long[] {Long.MIN_VALUE, 1}, new int[] {0, 2, 2, 2}}};
    }

    @Test
    void everyTypeRoundTripsThroughCreateAndGetWithMasksBothWays() {
        Replica r = schema();
        Model sub = r.getModels().getItem("Sub");
        Instance a = r.getModels().getItem("All").createInstance();
        Instance b = sub.createInstance();
        Object[] in = columns(a, b);
        boolean[][] masks = new boolean[2 * N][];
        for (int k = 0; k < 2 * N; k += 3) {
            masks[k] = new boolean[] {k % 2 == 0, true, false};
        }
        Instance[] xs = Columns.create(sub, 3, NAMES, in, masks);
        boolean[][] got = new boolean[2 * N][];
        Object[] out = Columns.get(sub, NAMES, got);
        boolean[][] got2 = new boolean[2 * N][];
        Object[] out2 = Columns.get(new Instance[] {xs[0], xs[1], xs[2]}, NAMES, got2);
        assertEquals(4, sub.getInstances().getCount());
        for (int k = 0; k < 2 * N; k++) {
            for (int row = 0; row < 3; row++) {
                AttributeType t = TYPES[k % N];
                boolean m = k >= N;
                boolean present = masks[k] == null || masks[k][row];
                Object v = xs[row].getValue(NAMES[k]);
                String what = NAMES[k] + " row " + row;
                assertTrue(xs[row].isCreated() && !xs[row].isModified());
                same(present ? cell(t, m, in[k], row) : null, v, what);
                assertEquals(present, got[k][row + 1], what); // row 0 of the model is b
                assertEquals(present, got2[k][row], what);
                Object empty = m ? Array.newInstance(cell(t, true, out[k], row).getClass().getComponentType(), 0)
                        : t == AttributeType.Relationship ? null : t == AttributeType.String ? ""
                        : t == AttributeType.Binary ? new byte[0] : t == AttributeType.Date ? new Date(0)
                        : Array.get(Array.newInstance(in[k].getClass().getComponentType(), 1), 0);
                same(present ? v : empty, cell(t, m, out[k], row + 1), what);
                same(present ? v : empty, cell(t, m, out2[k], row), what);
            }
        }
    }

    @Test
    void ownedArraysBecomeColumnsThatLaterWritesRowsAndCommitsKeepRight() {
        Replica r = schema();
        Model sub = r.getModels().getItem("Sub");
        Instance a = r.getModels().getItem("All").createInstance();
        Instance b = r.getModels().getItem("All").createInstance();
        Object[] in = columns(a, b);
        Object[][] want = new Object[2 * N][3];
        for (int k = 0; k < 2 * N; k++) {
            for (int row = 0; row < 3; row++) {
                want[k][row] = cell(TYPES[k % N], k >= N, in[k], row);
            }
        }
        Instance[] xs = Columns.createOwned(sub, 3, ids("p", "q", "r"), NAMES, in, null);
        Instance[] more = Columns.createOwned(sub, 3, ids("s", "t", "u"), NAMES, columns(b, a), null);
        xs[0].setValue("sInteger", 99); // the column's array, not a row's own
        xs[1].setValue("sString", "longer than before");
        more[0].setValue("sBinary", new byte[] {4});
        sub.getInstances().remove(xs[2]);
        r.commit();
        want[0][0] = 99;
        want[AttributeType.String.ordinal()][1] = "longer than before";
        for (int k = 0; k < 2 * N; k++) {
            for (int row = 0; row < 2; row++) {
                same(want[k][row], xs[row].getValue(NAMES[k]), NAMES[k] + " row " + row);
            }
        }
        assertArrayEquals(new byte[] {4}, (byte[]) more[0].getValue("sBinary"));
        assertEquals(Arrays.asList(xs[1], more[2], null), Arrays.asList(sub.findInstance("q"), sub.findInstance("u"),
            sub.findInstance("r")));
        Replica v = Fx.replica("vouch", "T: n Integer; R: to Relationship"); // targets checked by the batch
        Instance[] ts = Columns.create(v.getModels().getItem("T"), 2, new String[] {"n"}, new Object[] {new int[2]}, null);
        Columns.createOwned(v.getModels().getItem("R"), 1, null, new String[] {"to"}, new Object[] {new Instance[] {ts[1]}}, null);
        v.commit();
        v.getModels().getItem("T").getInstances().remove(ts[1]); // and no longer all live
        throwsWith(ReplicaCommitException.class, v::commit, "'R.to' refers to T[deleted], which is deleted");
        Object[] read = Columns.getWithMasks(sub, new String[] {"sInteger", "sBoolean"}, false);
        assertEquals(Arrays.asList(null, null, 5), Arrays.asList(read[2], read[3], ((int[]) read[4])[2])); // full: no masks
        int[] shared = {1, 2, 3}; // one array for two columns: neither takes it
        Model fresh = schema().getModels().getItem("Sub");
        Instance[] two = Columns.createOwned(fresh, 3, null, new String[] {"sInteger", "extra"},
            new Object[] {shared, shared}, null);
        two[0].setValue("sInteger", 7);
        assertEquals(Arrays.asList(7, 1, 1), Arrays.asList(two[0].getValue("sInteger"), two[0].getValue("extra"), shared[0]));
        Model texts = schema().getModels().getItem("Sub");
        two = Columns.createOwned(texts, 3, null, new String[] {"sString"},
            new Object[] {new Object[] {"ab\u00e9".getBytes(UTF_8), new int[] {0, 2, 2, 4}}}, null);
        assertEquals(Arrays.asList("ab", "", "\u00e9"), Arrays.asList(two[0].getValue("sString"), two[1].getValue("sString"),
            two[2].getValue("sString")));
        for (String[] w : new String[][] {{"ab\u00e9", "0 2 2 4"}, {"abx\u00e9", "0 2 3 5"}}) { // in order, then not
            Object[] back = (Object[]) Columns.get(texts, new String[] {"sString"}, null)[0];
            assertEquals(w[0] + " " + w[1], new String((byte[]) back[0], UTF_8) + " "
                + Arrays.toString((int[]) back[1]).replaceAll("[\\[\\],]", ""));
            two[1].setValue("sString", "x");
        }
    }

    @Test
    void refusalsNameRowAndAttributeAndChangeNothing() {
        Replica r = schema();
        r.getAttributeDef("sString").setLength(3);
        r.getAttributeDef("mBinary").setLength(2);
        r.getAttributeDef("sRelationship").setTargetNames(new String[] {"All"});
        Model sub = r.getModels().getItem("Sub");
        Instance t = sub.createInstance();
        t.setID("t");
        Instance gone = sub.createInstance();
        Instance other = r.getModels().getItem("Other").createInstance();
        Instance foreign = schema().getModels().getItem("All").createInstance();
        boolean[][] noBlobs = new boolean[2 * N][];
        noBlobs[N + AttributeType.Binary.ordinal()] = new boolean[3];
        Instance[] xs = Columns.create(sub, 3, NAMES, columns(t, t), noBlobs);
        r.commit();
        sub.getInstances().remove(gone);
        String before = dump(r);
        Instance[] three = {xs[0], xs[1], xs[2]};
        Object[][] rows = {
            {"sInteger,sDouble", new Object[] {new int[3], new float[3]}, "row 0", "'All.sDouble'", "expected double[rows]"},
            {"sInteger,sString", new Object[] {new int[3], new Object[] {"abcdefgh".toCharArray(), new int[] {0, 1, 2, 8}}},
                "row 2", "'All.sString'", "at most 3 characters; the value has 6"},
            {"sString", new Object[] {new Object[] {new byte[] {'a', (byte) 0xC3, 'b'}, new int[] {0, 1, 1, 3}}},
                "row 2", "'All.sString'", "the value: byte 0 is not valid UTF-8"},
            {"sString", new Object[] {new Object[] {new byte[] {'a', (byte) 0xC3, (byte) 0xA9}, new int[] {0, 2, 3, 3}}},
                "row 0", "'All.sString'", "the value: byte 1 is not valid UTF-8"}, // valid bytes, split in a character
            {"sRelationship", new Object[] {new Object[] {null, new int[] {-1, 3, -1}, null, null}}, "row 1",
                "the batch row 3 is out of range 0..2"},
            {"sRelationship", new Object[] {new Object[] {null, null, "t\u00ff".getBytes(UTF_8), new int[] {0, 0, 0, 3}}},
                "row 2", "no live instance of a target class [All] has the identifier \"t\u00ff\""},
            {"mBinary", new Object[] {new Object[] {new byte[4], new int[] {0, 1, 4}, new int[] {0, 0, 2, 2}}},
                "row 1", "'All.mBinary'", "at most 2 bytes; element 1 has 3"},
            {"sInteger,ro", new Object[] {new int[3], new int[3]}, "row 0", "'All.ro'", "read-only"},
            {"sRelationship", new Object[] {new Instance[] {t, gone, t}}, "row 1", "'All.sRelationship'", "is deleted"},
            {"sRelationship", new Object[] {new Instance[] {t, t, foreign}}, "row 2", "not an instance of replica 'cols'"},
            {"mRelationship,sRelationship", new Object[] {new Object[] {new Instance[] {other}, new int[] {0, 1, 1, 1}},
                new Instance[] {other, t, t}}, "row 0", "'All.sRelationship'", "of class 'Other', not of a target"},
            {"mRelationship", new Object[] {new Object[] {new Object[] {t, "x"}, new int[] {0, 0, 0, 2}}}, "row 2",
                "element 1 is a String"},
            {"mInteger", new Object[] {new Object[] {new int[2], new int[] {0, 1, 3, 3}}}, "row 1", "'All.mInteger'",
                "offsets 1..3 are out of range 0..2"},
            {"mInteger", new Object[] {new Object[] {new int[2], new int[] {0, 2, 1, 2}}}, "row 1", "offsets 2..1"},
            {"mString", new Object[] {new Object[] {new byte[1], new int[] {0, 9}, new int[] {0, 0, 1, 1}}}, "row 1",
                "element 0: offsets 0..9"},
            {"sInteger,sDate", new Object[] {new int[3], new long[2]}, "row 2", "'All.sDate'", "2 rows, expected 3"},
            {"mDate", new Object[] {new Object[] {new long[0], new int[] {0, 0}}}, "row 1", "1 rows, expected 3"},
            {"sInteger,nope", new Object[] {new int[3], new int[3]}, "row 0", "'nope'", "class 'Sub' has no such attribute"},
            {"sInteger,sBoolean", new Object[] {new int[3], null}, "row 0", "'All.sBoolean'", "column is null"},
        };
        for (Object[] row : rows) {
            String[] names = ((String) row[0]).split(",");
            Object[] cols = (Object[]) row[1];
            String[] frags = Arrays.copyOfRange(row, 2, row.length, String[].class);
            throwsWith(IllegalArgumentException.class, () -> Columns.create(sub, 3, names, cols, null), frags);
            assertEquals(before, dump(r), "create " + row[0]);
            throwsWith(IllegalArgumentException.class, () -> Columns.set(three, names, cols, null), frags);
            assertEquals(before, dump(r), "set " + row[0]);
        }
        refusals(new Object[][] {
            {IllegalArgumentException.class, (Executable) () -> Columns.set(
                new Instance[] {xs[0], gone}, new String[] {"sInteger"}, new Object[] {new int[2]}, null),
                "row 1", "deleted"},
            {IllegalArgumentException.class, (Executable) () -> Columns.set(
                new Instance[] {xs[0], foreign}, new String[] {"sInteger"}, new Object[] {new int[2]}, null),
                "row 1", "not an instance of replica 'cols'"},
            {IllegalArgumentException.class, (Executable) () -> Columns.set(
                new Instance[] {xs[0], other}, new String[] {"sInteger"}, new Object[] {new int[2]}, null),
                "row 1", "'Other.sInteger'", "String, row 0's is Integer"},
            {IllegalArgumentException.class, (Executable) () -> Columns.create(sub, 3,
                new String[] {"sInteger"}, new Object[] {new int[3]}, new boolean[][] {new boolean[2]}),
                "row 2", "presence mask has 2 rows"},
            {IllegalArgumentException.class, (Executable) () -> Columns.create(sub, 2, ids("x", "x"), new String[0],
                new Object[0], null), "row 1, identifier \"x\": row 0 has it too"},
            {IllegalArgumentException.class, (Executable) () -> Columns.create(sub, 2, ids("", "t"), new String[0],
                new Object[0], null), "row 1, identifier \"t\": model of class 'Sub' already has a live instance"},
            {IllegalArgumentException.class, (Executable) () -> Columns.create(sub, 1,
                new Object[] {new byte[] {(byte) 0xF0, (byte) 0x9F}, new int[] {0, 2}}, new String[0], new Object[0], null),
                "row 0, identifier: byte 0 is not valid UTF-8"},
        });
        assertEquals(before, dump(r));
        xs[1].setValue("sString", "\ud800"); // a text UTF-8 cannot carry is refused on the way out
        throwsWith(IllegalArgumentException.class, () -> Columns.getWithMasks(sub, new String[] {"sString"}, false),
            "row 2, attribute 'All.sString': the value holds an unpaired surrogate at index 0");
    }

    private static Object[] ids(String... texts) {
        StringBuilder b = new StringBuilder();
        int[] offsets = new int[texts.length + 1];
        for (int i = 0; i < texts.length; i++) {
            b.append(texts[i]);
            offsets[i + 1] = b.toString().getBytes(UTF_8).length;
        }
        return new Object[] {b.toString().getBytes(UTF_8), offsets};
    }

    @Test
    void creationTakesIdentifiersAndLinksAndReadsGiveThemBack() {
        Replica r = schema();
        Model all = r.getModels().getItem("All");
        Instance live = all.createInstance();
        live.setID("\u00e9\u0000\ud83d\ude00");
        byte[] liveId = "\u00e9\u0000\ud83d\ude00".getBytes(UTF_8);
        Object link = new Object[] {new Instance[] {null, null, live, null}, new int[] {3, -1, 0, -1}, liveId,
            new int[] {0, 0, liveId.length, liveId.length, liveId.length}};
        Instance[] xs = Columns.create(all, 4, ids("a", "", "\u00e9\u0000\ud83d\ude01", "d"),
            new String[] {"sRelationship"}, new Object[] {link}, null);
        assertEquals(Arrays.asList("a", null, "\u00e9\u0000\ud83d\ude01", "d", xs[3], live, live, null),
            Arrays.asList(xs[0].getID(), xs[1].getID(), xs[2].getID(), xs[3].getID(), xs[0].getValue("sRelationship"),
                xs[1].getValue("sRelationship"), xs[2].getValue("sRelationship"), xs[3].getValue("sRelationship")));
        assertSame(xs[2], all.findInstance("\u00e9\u0000\ud83d\ude01"));
        Object[] out = Columns.getWithMasks(all, new String[] {"sRelationship", "mString"}, true);
        assertEquals(6, out.length);
        assertArrayEquals(new int[] {12, 5, 5}, (int[]) out[4]); // the kinds, then the rows
        assertArrayEquals(new boolean[] {false, true, true, true, false}, (boolean[]) out[2]);
        Object[] got = (Object[]) out[5];
        assertArrayEquals((int[]) ids("\u00e9\u0000\ud83d\ude00", "a", "", "\u00e9\u0000\ud83d\ude01", "d")[1],
            (int[]) got[1]);
        assertEquals("\u00e9\u0000\ud83d\ude00a\u00e9\u0000\ud83d\ude01d", new String((byte[]) got[0], UTF_8));
        assertNull(Columns.getWithMasks(all, new String[] {"sInteger"}, false)[3]);
    }

    @Test
    void setMarksWrittenInstancesModifiedAndLeavesMaskedOnesAlone() {
        Replica r = schema();
        Model all = r.getModels().getItem("All");
        Instance a = inst(all, "sInteger", 1, "sRelationship", all.createInstance());
        Instance b = inst(r.getModels().getItem("Sub"), "sInteger", 2, "sRelationship", a);
        r.commit();
        Instance c = all.createInstance();
        Columns.set(new Instance[] {a, b, c}, new String[] {"sInteger", "sRelationship"},
            new Object[] {new int[] {10, 20, 30}, new Instance[] {null, b, null}},
            new boolean[][] {{false, false, true}, {true, false, false}});
        assertEquals(Arrays.asList(1, 2, 30, null, a, null), Arrays.asList(a.getValue("sInteger"),
            b.getValue("sInteger"), c.getValue("sInteger"), a.getValue("sRelationship"), b.getValue("sRelationship"),
            c.getValue("sRelationship")));
        assertEquals("true false false / false false true", a.isModified() + " " + b.isModified() + " "
            + c.isModified() + " / " + a.isCreated() + " " + b.isCreated() + " " + c.isCreated());
    }
}
