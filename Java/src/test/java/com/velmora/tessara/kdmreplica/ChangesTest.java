package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.Fx.*;
import static org.junit.jupiter.api.Assertions.*;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.function.Consumer;
import org.junit.jupiter.api.Test;

/**
 * Change events: one per operation, after it, on the changing thread and outside the lock; none for
 * a refused operation; listeners that read, write, throw, or remove themselves; two writing threads.
 */
class ChangesTest {
    /** "Part: name String, n Integer, kids Relationship* (composition)"; p1 holds p2. */
    private static Replica replica() {
        Replica r = Fx.replica("ch", "Part: name String, n Integer, kids Relationship*");
        r.getAttributeDef("kids").setAggregationType(AggregationType.Composition);
        Model parts = r.getModels().getItem("Part");
        Instance p1 = parts.createInstance();
        Instance p2 = parts.createInstance();
        p1.setID("p1");
        p2.setID("p2");
        p1.setValue("kids", new Instance[] {p2});
        r.commit();
        return r;
    }

    private static String text(ChangeEvent e) {
        StringBuilder b = new StringBuilder(e.getKind().toString());
        for (Instance x : e.getInstances()) {
            b.append(' ').append(x.describe());
        }
        return b.append(e.getAttributes().length == 0 ? "" : " " + String.join(",", e.getAttributes())).toString();
    }

    private static Model parts(Replica r) {
        return r.getModels().getItem("Part");
    }

    private static Instance p(Replica r, String id) {
        return r.findInstance(id);
    }

    private static final Object[][] EVENTS = {
        {"create", (Consumer<Replica>) r -> parts(r).createInstance(), "CREATED Part[#2]"},
        {"set", (Consumer<Replica>) r -> p(r, "p1").setValue("name", "a"), "VALUE_CHANGED Part[id=\"p1\"] name"},
        {"clear", (Consumer<Replica>) r -> p(r, "p1").clearValue(0), "VALUE_CHANGED Part[id=\"p1\"] name"},
        {"whole", (Consumer<Replica>) r -> {
            try {
                p(r, "p1").setValueWhole("name", 1);
            } catch (IllegalArgumentException refused) {
                // a String attribute refuses a whole number: no event
            }
        }, ""},
        {"id", (Consumer<Replica>) r -> p(r, "p2").setID("q"), "IDENTIFIER_CHANGED Part[id=\"q\"]"},
        {"remove, with what it holds", (Consumer<Replica>) r -> parts(r).getInstances().remove(p(r, "p1")),
            "REMOVED Part[id=\"p1\"] Part[id=\"p2\"]"},
        {"batch create", (Consumer<Replica>) r -> Columns.create(parts(r), 2, new String[] {"n"},
                new Object[] {new int[] {1, 2}}, null), "CREATED Part[#2] Part[#3]"},
        {"batch set", (Consumer<Replica>) r -> Columns.set(new Instance[] {p(r, "p2"), p(r, "p1")},
                new String[] {"n"}, new Object[] {new int[] {1, 2}}, null),
            "VALUE_CHANGED Part[id=\"p2\"] Part[id=\"p1\"] n"},
        {"refused batch", (Consumer<Replica>) r -> assertThrows(IllegalArgumentException.class, () -> Columns.set(
                new Instance[] {p(r, "p1")}, new String[] {"nope"}, new Object[] {new int[] {1}}, null)), ""},
        {"commit", (Consumer<Replica>) Replica::commit, "COMMITTED"},
        {"refused commit", (Consumer<Replica>) r -> {
            r.getAttributeDef("name").setMandatory(true);
            assertThrows(ReplicaCommitException.class, r::commit);
        }, ""},
        {"populate", (Consumer<Replica>) r -> r.populatesFromXmlString(
                replica().getXml(false).replace("\"p1\"", "\"n1\"").replace("\"p2\"", "\"n2\"")), "DOCUMENT_READ"},
        {"refused populate", (Consumer<Replica>) r -> assertThrows(RuntimeException.class,
                () -> r.populatesFromXmlString(replica().getXml(false))), ""},
        {"read only", (Consumer<Replica>) r -> p(r, "p1").getValue("name"), ""},
    };

    @Test
    void eachOperationGivesItsOneEventAfterItAndARefusedOneNone() {
        for (Object[] row : EVENTS) {
            Replica r = replica();
            List<String> heard = new ArrayList<>();
            r.addChangeListener(e -> {
                assertFalse(r.rw.isWriteLocked(), "outside the lock");
                assertSame(r, e.getReplica());
                heard.add(text(e));
            });
            @SuppressWarnings("unchecked")
            Consumer<Replica> op = (Consumer<Replica>) row[1];
            op.accept(r);
            assertEquals(row[2].equals("") ? List.of() : List.of(row[2]), heard, (String) row[0]);
        }
    }

    @Test
    void listenersReadRefuseToWriteTheirReplicaAndNeitherThrowNorRemovalReachesTheCaller() {
        Replica r = replica();
        Replica other = replica();
        Instance p1 = p(r, "p1");
        List<String> heard = new ArrayList<>();
        List<Throwable> reported = new ArrayList<>();
        Thread.UncaughtExceptionHandler before = Thread.currentThread().getUncaughtExceptionHandler();
        Thread.currentThread().setUncaughtExceptionHandler((t, x) -> reported.add(x));
        try {
            ChangeListener[] self = new ChangeListener[1];
            self[0] = e -> {
                heard.add("once " + p1.getValue("name"));
                r.removeChangeListener(self[0]);
            };
            r.addChangeListener(self[0]);
            r.addChangeListener(e -> {
                throwsWith(IllegalStateException.class, () -> p1.setValue("name", "again"),
                        "replica 'ch' cannot be changed by its own change listener");
                p(other, "p1").setValue("name", "elsewhere");
                throw new IllegalStateException("listener fails");
            });
            r.addChangeListener(e -> heard.add("after " + e.getAttributes()[0]));
            p1.setValue("name", "a");
            p1.setValue("name", "b");
            assertEquals(List.of("once a", "after name", "after name"), heard);
            assertEquals(2, reported.size());
            assertEquals("listener fails", reported.get(0).getMessage());
            assertEquals("b", p1.getValue("name"));
            assertEquals("elsewhere", p(other, "p1").getValue("name"));
        } finally {
            Thread.currentThread().setUncaughtExceptionHandler(before);
        }
    }

    @Test
    void twoWritingThreadsLoseAndRepeatNoEvent() throws Exception {
        Replica r = replica();
        Set<String> heard = ConcurrentHashMap.newKeySet();
        List<String> repeated = Collections.synchronizedList(new ArrayList<>());
        r.addChangeListener(e -> {
            String key = Thread.currentThread().getName() + " " + e.getInstance().getValue("name");
            if (!heard.add(key)) {
                repeated.add(key);
            }
        });
        int n = 2000;
        Thread[] threads = new Thread[2];
        for (int t = 0; t < threads.length; t++) {
            Instance x = p(r, t == 0 ? "p1" : "p2");
            threads[t] = new Thread(() -> {
                for (int i = 0; i < n; i++) {
                    x.setValue("name", String.valueOf(i));
                }
            }, "w" + t);
            threads[t].start();
        }
        for (Thread t : threads) {
            t.join();
        }
        assertEquals(2 * n, heard.size());
        assertEquals(List.of(), repeated);
    }
}
