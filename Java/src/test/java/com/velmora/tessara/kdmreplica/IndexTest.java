package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.Fx.*;
import static org.junit.jupiter.api.Assertions.*;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Date;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** Indexes on attribute values: an index answers what a scan of the column answers, after every change. */
class IndexTest {
    /** Values of attribute "v" of a type ("Integer*": multi-valued), distinct and awkward ones. */
    private static Object[] samples(String type, Model target) {
        switch (type) {
            case "Integer": return new Object[] {7, -1, 0};
            case "Long": return new Object[] {Long.MIN_VALUE, -1L, 0L, 1L << 40};
            case "Double": return new Object[] {Double.NaN, -0.0, 0.0, 1.5};
            case "String": return new Object[] {"a\0b", "\ud83d\ude00", "", "a"};
            case "Date": return new Object[] {new Date(-315619200000L), new Date(0), new Date(-1)};
            case "Boolean": return new Object[] {true, false};
            case "Binary": return new Object[] {new byte[] {0, 1}, new byte[0], new byte[] {-1}};
            case "Relationship": return new Object[] {target.createInstance(), target.createInstance()};
            case "Long*":
                return new Object[] {new long[] {1, Long.MIN_VALUE}, new long[0], new long[] {Long.MIN_VALUE, 1}};
            default: return new Object[] {new int[] {1, 2}, new int[0], new int[] {2, 1}};
        }
    }

    /** The column of "v" answers every probe the same through its index as by a scan, and finds some. */
    private static void agree(Model m, Object[] probes, String step) {
        assertTrue(m.hasIndex("v"), step);
        AttributeDef def = m.classDef.layout[m.classDef.positionOf("v")];
        Column c = m.columns[Arrays.asList(m.alignedTo).indexOf(def)];
        int hits = 0;
        for (Object probe : probes) {
            Object q = Values.queryValue(def, probe);
            int[] indexed = c.find(q, m.instances.count);
            ValueIndex ix = c.index;
            c.index = null;
            int[] scanned = c.find(q, m.instances.count);
            c.index = ix;
            assertArrayEquals(scanned, indexed, step + ": " + Values.className(probe) + " " + probe);
            if (probe instanceof Integer || probe instanceof Long) { // the unboxed lookup of native callers
                Instance[] rows = Arrays.stream(scanned).mapToObj(r -> m.instances.items[r]).toArray(Instance[]::new);
                assertArrayEquals(rows, m.selectInstancesWhole("v", ((Number) probe).longValue(), false), step);
            }
            hits += indexed.length;
        }
        assertTrue(hits > 0, step + ": nothing found");
    }

    @ParameterizedTest
    @ValueSource(strings = {"Integer", "Double", "String", "Date", "Boolean", "Binary", "Relationship", "Integer*", "Long",
        "Long*"})
    void anIndexAnswersAsTheScanAfterEveryChange(String type) {
        Replica r = Fx.replica("ix", "Base: b Integer; Part(Base): v " + type + "; Target: n Integer");
        Model part = r.getModels().getItem("Part");
        Object[] vals = samples(type, r.getModels().getItem("Target"));
        List<Instance> xs = new ArrayList<>();
        for (int i = 0; i < 12; i++) {
            xs.add(i % 4 == 3 ? part.createInstance() : inst(part, "v", vals[i % vals.length]));
        }
        part.createIndex("v");
        part.createIndex("v");
        agree(part, vals, "created");
        xs.get(3).setValue("v", vals[0]);
        xs.get(0).setValue("v", vals[1]);
        agree(part, vals, "setValue");
        xs.get(1).clearValue("v");
        agree(part, vals, "clearValue");

        String[] v = {"v"};
        boolean[][] present = new boolean[1][];
        Object[] col = Columns.get(part, v, present);
        int n = part.getInstances().getCount();
        Columns.create(part, n, v, col, present);
        agree(part, vals, "Columns.create");
        Instance[] reversed = new Instance[n];
        for (int i = 0; i < n; i++) {
            reversed[i] = part.getInstances().getItem(n - 1 - i);
        }
        Columns.set(reversed, v, col, present);
        agree(part, vals, "Columns.set");

        InstanceSet live = part.getInstances();
        live.remove(0);
        live.remove(live.getCount() - 1);
        live.remove(live.getCount() / 2);
        agree(part, vals, "removal");

        String doc = r.getXml(false);
        int before = live.getCount();
        throwsWith(XmlDocumentException.class,
                () -> r.populatesFromXmlString(doc.replace("</replica>", "<Target id='d'/><Target id='d'/></replica>")),
                "identifier \"d\"");
        assertEquals(before, live.getCount());
        agree(part, vals, "rollback");
        r.populatesFromXmlString(doc);
        assertEquals(2 * before, live.getCount());
        agree(part, vals, "document read");

        addAttr(r.getModels().getItem("Base"), "b2", AttributeType.Integer, false);
        assertEquals(2, part.classDef.positionOf("v"));
        agree(part, vals, "schema change");
        part.dropIndex("v");
        part.dropIndex("v");
        assertFalse(part.hasIndex("v"));
    }

    @Test
    void anIndexStaysWithItsAttributeThroughValuationChangesAndLeavingTheReplica() {
        Replica r = Fx.replica("ix", "Part: v Integer");
        Model part = r.getModels().getItem("Part");
        Instance a = inst(part, "v", 1);
        part.createIndex("v");
        a.clearValue("v");
        r.getAttributeDef("v").setMultiValuation(true);
        inst(part, "v", new int[] {1});
        a.setValue("v", new int[] {1});
        agree(part, new Object[] {new int[] {1}}, "valuation change");

        r.getModels().remove("Part");
        r.getModels().add(part);
        assertEquals(0, part.getInstances().getCount());
        inst(part, "v", new int[] {2});
        agree(part, new Object[] {new int[] {1}, new int[] {2}}, "rejoined");
        assertEquals(1, part.selectInstances("v", new int[] {2}, false).length);

        refusals(new Object[][] {
            {UnknownNameException.class, (Executable) () -> part.createIndex("wieght"), "createIndex", "'Part'", "'wieght'"},
            {UnknownNameException.class, (Executable) () -> part.dropIndex(null), "dropIndex", "no attribute null"},
            {UnknownNameException.class, (Executable) () -> part.hasIndex("x"), "hasIndex", "no attribute 'x'"},
            {IllegalStateException.class, (Executable) () -> new Model(part.classDef).createIndex("v"), "in no replica"},
        });
    }

    /** Integers, and Longs whose keys differ past 32 bits (a bijection of i), in the table of whole numbers. */
    @ParameterizedTest
    @ValueSource(strings = {"Integer", "Long"})
    void wholeNumberKeysAgreeWithTheScanAsTheirTableGrowsAndShrinks(String type) {
        Replica r = Fx.replica("ix", "Part: v " + type);
        Model part = r.getModels().getItem("Part");
        java.util.function.IntFunction<Object> key = type.equals("Long") ? i -> i * -7919L * 4294967311L
                : i -> i * -7919;
        part.createIndex("v");
        int n = 40000; // long probe runs, and a rebuild
        List<Instance> xs = new ArrayList<>();
        for (int i = 0; i < n; i++) { // keys once, then the first 60 again: single rows and lists
            xs.add(inst(part, "v", key.apply(i < n - 60 ? i : i % 60)));
        }
        Object[] probes = new Object[700];
        for (int i = 0; i < probes.length; i++) {
            probes[i] = key.apply(i * 61 - 50);
        }
        agree(part, probes, "grown");
        for (int i = 0; i < n; i += 2) { // frees slots among probed runs, and turns lists back to rows
            xs.get(i).clearValue("v");
        }
        agree(part, probes, "cleared");
        for (int i = 1; i < n; i += 4) {
            xs.get(i).setValue("v", key.apply(i + n));
        }
        agree(part, probes, "moved");
        part.dropIndex("v");
        part.createIndex("v");
        agree(part, probes, "rebuilt");
        assertEquals(1, part.selectInstances("v", key.apply(n + 41), false).length);
    }

    @Test
    void readersSelectThroughAnIndexWhileAWriterWrites() throws Exception {
        Replica r = Fx.replica("ix", "Part: v Integer");
        Model part = r.getModels().getItem("Part");
        for (int i = 0; i < 200; i++) {
            inst(part, "v", i % 5);
        }
        part.createIndex("v");
        AtomicReference<Throwable> failed = new AtomicReference<>();
        Thread writer = new Thread(() -> {
            for (int i = 0; i < 3000 && failed.get() == null; i++) {
                InstanceSet live = part.getInstances();
                live.getItem(i % live.getCount()).setValue("v", i % 7);
                inst(part, "v", i % 5);
                live.remove(i * 31 % live.getCount());
            }
        });
        List<Thread> readers = new ArrayList<>();
        for (int t = 0; t < 3; t++) {
            readers.add(new Thread(() -> {
                try {
                    for (int i = 0; writer.isAlive() || i < 100; i++) {
                        for (Instance x : part.selectInstances("v", i % 7, false)) {
                            assertNotNull(x, "a selection through the index found a row past the live ones");
                        }
                    }
                } catch (Throwable e) {
                    failed.compareAndSet(null, e);
                }
            }));
        }
        writer.start();
        readers.forEach(Thread::start);
        writer.join();
        for (Thread t : readers) {
            t.join();
        }
        assertNull(failed.get());
        agree(part, new Object[] {0, 1, 2, 3, 4, 5, 6}, "after the threads");
    }
}
