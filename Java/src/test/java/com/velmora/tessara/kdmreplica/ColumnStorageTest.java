package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.Fx.*;
import static org.junit.jupiter.api.Assertions.*;

import java.nio.charset.StandardCharsets;
import java.util.*;
import org.junit.jupiter.api.Test;

/**
 * The column storage against a plain model of what it should hold: random edits (values of every
 * type at their edges, identifiers, removals that move rows down, creations after a commit that
 * reuse rows, commits that give room back), checked value by value through the instances, the
 * identifier lookup, selection and every document form.
 */
class ColumnStorageTest {
    private static final String SCHEMA = "Row: i Integer, d Double, s String, t Date, b Boolean, x Binary, r Relationship,"
            + " is Integer*, ds Double*, ss String*, ts Date*, bs Boolean*, xs Binary*, rs Relationship*";

    /** A value for attribute {@code a} at its edges, chosen by {@code k}; null for none. */
    private static Object value(AttributeDef a, int k, List<Instance> live) {
        if (k % 6 == 0) {
            return null;
        }
        int n = a.multi ? k % 4 : 1; // lists of 0 to 3 elements
        Object[] e = new Object[n];
        for (int j = 0; j < n; j++) {
            int v = k * 31 + j;
            switch (a.type) {
                case Integer: e[j] = v % 3 == 0 ? Integer.MIN_VALUE : v; break;
                case Double: e[j] = v % 3 == 0 ? -0.0 : v % 3 == 1 ? Double.NaN : v / 7.0; break;
                case String: e[j] = new String[] {"", "a\0b", "\uD83D\uDE00 four bytes", "lone \uD800", "t" + v}[v % 5]; break;
                case Date: e[j] = new Date(v % 2 == 0 ? -62135596800000L + v : 253402300799999L - v); break;
                case Boolean: e[j] = v % 2 == 0; break;
                case Binary: e[j] = v % 4 == 0 ? new byte[0] : new byte[] {0, (byte) v, -1}; break;
                default: e[j] = live.isEmpty() ? null : live.get(v % live.size()); break;
            }
            if (e[j] == null) {
                return null;
            }
        }
        if (!a.multi) {
            return e[0];
        }
        switch (a.type) {
            case Integer: return Arrays.stream(e).mapToInt(o -> (Integer) o).toArray();
            case Double: return Arrays.stream(e).mapToDouble(o -> (Double) o).toArray();
            case Boolean: { boolean[] out = new boolean[n]; for (int j = 0; j < n; j++) { out[j] = (Boolean) e[j]; } return out; }
            case String: return Arrays.copyOf(e, n, String[].class);
            case Date: return Arrays.copyOf(e, n, Date[].class);
            case Binary: return Arrays.copyOf(e, n, byte[][].class);
            default: return Arrays.copyOf(e, n, Instance[].class);
        }
    }

    @Test
    void randomEditsKeepEveryValueIdentifierAndSelectionRight() throws Exception {
        Replica r = replica("columns", SCHEMA);
        Model m = r.getModels().getItem("Row");
        AttributeDef[] attrs = m.getClassDef().layout;
        Map<Instance, Object[]> truth = new LinkedHashMap<>(); // live and removed instances: id, then values
        List<Instance> live = new ArrayList<>();
        Random random = new Random(7);
        for (int step = 0; step < 3000; step++) {
            int op = random.nextInt(20);
            if (op < 3 || live.isEmpty()) {
                Instance x = m.createInstance();
                truth.put(x, new Object[attrs.length + 1]);
                live.add(x);
            } else if (op < 5) {
                Instance x = live.remove(random.nextInt(live.size()));
                for (Instance other : live) { // references to it must go before a commit
                    for (int p = 0; p < attrs.length; p++) {
                        if (attrs[p].type == AttributeType.Relationship && Values.targets(other.stored(p)).length > 0
                                && Arrays.asList(Values.targets(other.stored(p))).contains(x)) {
                            other.setValue(p, null);
                            truth.get(other)[p + 1] = null;
                        }
                    }
                }
                m.getInstances().remove(x);
            } else if (op < 7) {
                Instance x = live.get(random.nextInt(live.size()));
                String id = random.nextInt(3) == 0 ? null : "id" + random.nextInt(400) + (random.nextBoolean() ? "\uD800" : "");
                if (id != null && m.findInstance(id) != null && m.findInstance(id) != x) {
                    throwsWith(ValueRefusedException.class, () -> x.setID(id), "already has a live instance");
                } else {
                    x.setID(id);
                    truth.get(x)[0] = id;
                }
            } else if (op == 7) {
                r.commit();
            } else {
                Instance x = live.get(random.nextInt(live.size()));
                int p = random.nextInt(attrs.length);
                Object v = value(attrs[p], random.nextInt(1000), live);
                x.setValue(p, v);
                truth.get(x)[p + 1] = v;
            }
        }
        assertEquals(live, m.getInstances().snapshot(), "live instances in creation order");
        for (Map.Entry<Instance, Object[]> e : truth.entrySet()) {
            Instance x = e.getKey();
            Object[] want = e.getValue();
            same(want[0], x.getID(), x.toString(), "identifier");
            if (want[0] != null && !x.isDeleted()) {
                assertSame(x, m.findInstance(want[0]));
            }
            for (int p = 0; p < attrs.length; p++) {
                same(want[p + 1], x.getValue(p), x.toString(), attrs[p].name);
            }
        }
        for (int p = 0; p < attrs.length; p++) { // selection answers what a walk over the model answers
            Object probe = truth.get(live.get(p % live.size()))[p + 1];
            List<Instance> want = new ArrayList<>();
            for (Instance x : live) {
                if (Values.matches(x.stored(p), Values.queryValue(attrs[p], probe))) {
                    want.add(x);
                }
            }
            assertEquals(want, Arrays.asList(m.selectInstances(attrs[p].name, probe, false)), attrs[p].name);
        }
        boolean[][] present = new boolean[2][];
        Object[] whole = Columns.get(m, new String[] {"i", "t"}, present); // whole columns: 0 where no value
        for (int row = 0; row < live.size(); row++) {
            Object i = live.get(row).getValue("i");
            Object t = live.get(row).getValue("t");
            assertEquals(i == null ? 0 : (int) (Integer) i, ((int[]) whole[0])[row], "row " + row);
            assertEquals(t == null ? 0 : ((Date) t).getTime(), ((long[]) whole[1])[row], "row " + row);
            assertEquals(i != null, present[0][row]);
        }
        for (RoundTripTest.Form f : new RoundTripTest.Form[] {RoundTripTest.Form.XML_STATES, RoundTripTest.Form.BINARY}) {
            RoundTripTest.same(r, f);
        }
    }

    /** Pool sizes take a byte a row until a value of 256 elements or more: rows read back across the switch, moves, a pack. */
    @Test
    void valuesOfEverySizeReadBackAsTheirColumnWidensAndPacks() throws Exception {
        Replica r = replica("sizes", "Row: s String, x Binary, is Integer*");
        Model m = r.getModels().getItem("Row");
        List<Instance> rows = new ArrayList<>();
        for (int n : new int[] {1, 0, 255, 0, 256, 3, 70000, 255}) {
            rows.add(inst(m, "s", "\u00e9".repeat(n / 2) + "t".repeat(n % 2), "x", new byte[n], "is", new int[n]));
            if (n == 0 && rows.size() == 4) { // rows move down while the columns are narrow, then once they are wide
                m.getInstances().remove(rows.remove(0));
            }
        }
        m.getInstances().remove(rows.remove(0));
        r.commit();
        int[] sizes = {255, 0, 256, 3, 70000, 255};
        for (int k = 0; k < sizes.length; k++) {
            assertEquals(sizes[k], ((String) rows.get(k).getValue("s")).getBytes(StandardCharsets.UTF_8).length);
            assertEquals(sizes[k], ((int[]) rows.get(k).getValue("is")).length);
        }
        Object[] x = (Object[]) Columns.get(m, new String[] {"x"}, null)[0]; // the whole column: bytes, row offsets
        assertArrayEquals(new int[] {0, 255, 255, 511, 514, 70514, 70769}, (int[]) x[1]);
        RoundTripTest.same(r, RoundTripTest.Form.BINARY);
    }

    /** Texts go into the pools as the UTF-8 a batch gives: the check must judge bytes as the JDK's decoder does. */
    @Test
    void theUtf8CheckAgreesWithTheDecoderOnRandomBytes() {
        Random random = new Random(11);
        byte[] lead = {(byte) 0xC2, (byte) 0xDF, (byte) 0xE0, (byte) 0xED, (byte) 0xEF, (byte) 0xF0, (byte) 0xF4,
            (byte) 0xF5, (byte) 0x80, (byte) 0xBF, (byte) 0xA0, (byte) 0x9F, (byte) 0x8F, (byte) 0x90, 'a', 0};
        for (int k = 0; k < 200000; k++) {
            byte[] b = new byte[1 + random.nextInt(6)];
            for (int i = 0; i < b.length; i++) {
                b[i] = random.nextBoolean() ? lead[random.nextInt(lead.length)] : (byte) random.nextInt(256);
            }
            String decoded = Utf8Columns.decode(b, 0, b.length);
            int n = Utf8Columns.codePoints(b, 0, b.length);
            assertEquals(decoded == null ? -1 : decoded.codePointCount(0, decoded.length()), n, Arrays.toString(b));
        }
    }

    @Test
    void aHandleKeptAcrossRemovalsAndACommitFollowsItsRow() {
        Replica r = replica("handles", "Row: n Integer, s String");
        Model m = r.getModels().getItem("Row");
        List<Instance> xs = new ArrayList<>();
        for (int k = 0; k < 100; k++) {
            xs.add(inst(m, "n", k, "s", "v" + k));
            xs.get(k).setID("r" + k);
        }
        r.commit();
        for (int k = 0; k < 100; k += 3) {
            m.getInstances().remove(xs.get(k));
        }
        r.commit(); // the removed rows are gone, the rows after them moved down
        Instance kept = xs.get(98);
        assertEquals(98 - 33, m.getInstances().indexOf(kept));
        assertEquals(98, kept.getValue("n"));
        assertSame(kept, m.findInstance("r98"));
        assertNull(m.findInstance("r99".replace("99", "0")));
        assertEquals("v0", xs.get(0).getValue("s"), "a removed instance keeps its values");
        Instance again = inst(m, "n", -1, "s", "new");
        again.setID("r0"); // a removed instance's identifier is free again
        assertEquals(m.getInstances().getCount() - 1, m.getInstances().indexOf(again));
        assertEquals("new", again.getValue("s"));
        assertEquals("v97", xs.get(97).getValue("s"));
        Random random = new Random(3); // identifiers changing in place, no row moving: the table alone
        List<Instance> all = m.getInstances().snapshot();
        for (int k = 0; k < 5000; k++) {
            Instance x = all.get(random.nextInt(all.size()));
            String id = "c" + random.nextInt(2 * all.size());
            if (m.findInstance(id) == null) {
                x.setID(random.nextInt(8) == 0 ? null : id);
            }
        }
        for (Instance x : all) {
            assertSame(x.getID() == null ? null : x, x.getID() == null ? null : m.findInstance(x.getID()));
        }
    }
}
