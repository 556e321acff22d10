package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.Fx.*;
import static org.junit.jupiter.api.Assertions.*;

import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * Progress and stop of the long operations, and file writes that are whole or absent: every
 * operation reports growing figures ending at its total; stopped at its first report it fails,
 * a read or populate leaving the replica as it was, a write leaving the old file and nothing else.
 */
class ProgressTest {
    @TempDir
    Path dir;

    @AfterEach
    void reset() {
        Progress.setListener(null);
        Replica.setFeature("parallelFiles", true);
    }

    interface Op {
        void run(Replica r, Path dir) throws Exception;
    }

    /**
     * The replica the operations work on: a few thousand instances, so that reads are in many
     * pieces, and a long text last, so that a stopped read leaves more to read ahead than fits ahead.
     */
    private static Replica replica() {
        Replica r = Fx.replica("p", "Item: n Integer, s String, t String*; Other: i Relationship");
        Model items = r.getModels().getItem("Item");
        for (int i = 0; i < 3000; i++) {
            inst(items, "n", i, "s", "text " + i, "t", new String[] {"a", "b"});
        }
        inst(items, "s", "long".repeat(1 << 18));
        return r;
    }

    private static final Object[][] OPS = {
        {"writeXmlFile", (Op) (r, d) -> r.writeXmlFile(d.resolve("out").toString(), true, true)},
        {"writeXmlFile in two parts", (Op) (r, d) -> inTwoParts(Tuning.current().withSplitWrite(0),
                () -> r.writeXmlFile(d.resolve("out").toString(), true, true))},
        {"writeXsdFile", (Op) (r, d) -> r.writeXsdFile(d.resolve("out").toString())},
        {"writeBinaryFile", (Op) (r, d) -> r.writeBinaryFile(d.resolve("out").toString(), false)},
        {"writeBinaryFile compressed", (Op) (r, d) -> r.writeBinaryFile(d.resolve("out").toString(), true)},
        {"getXml", (Op) (r, d) -> r.getXml(true, true)},
        {"getBinaryFromReplica", (Op) (r, d) -> Replica.getBinaryFromReplica(r, true)},
        {"readFromXmlFile", (Op) (r, d) -> Replica.readFromXmlFile(d.resolve("in.xml").toString())},
        {"readFromXmlString", (Op) (r, d) -> Replica.readFromXmlString(Files.readString(d.resolve("in.xml")))},
        {"readBinaryFile", (Op) (r, d) -> Replica.readBinaryFile(d.resolve("in.bin").toString())},
        {"populatesFromXmlFile", (Op) (r, d) -> r.populatesFromXmlFile(d.resolve("in.xml").toString())},
        {"readFromXmlFile in two parts", (Op) (r, d) -> inTwoParts(Tuning.current().withSplitRead(0, 0.1),
                () -> Replica.readFromXmlFile(d.resolve("in.xml").toString()))},
        {"populatesFromXmlFile in two parts", (Op) (r, d) -> inTwoParts(Tuning.current().withSplitRead(0, 0.1),
                () -> r.populatesFromXmlFile(d.resolve("in.xml").toString()))},
    };

    /**
     * Runs a file read or write that must be in two parts with {@code tuning} (a read's second
     * part from the first tenth on, where the long text is).
     */
    private static void inTwoParts(Tuning tuning, Runnable work) {
        int[] joined = {0};
        Tuning.run(tuning.onJoined(() -> joined[0]++), work);
        assertEquals(1, joined[0], "done in two parts");
    }

    @Test
    void everyOperationReportsGrowingFiguresEndingAtItsTotalAndStopsWhenTold() throws Exception {
        Replica source = replica();
        source.writeXmlFile(dir.resolve("in.xml").toString(), true, false);
        source.writeBinaryFile(dir.resolve("in.bin").toString(), true);
        // the files are read ahead on a thread of their own, stopped or not
        Tuning.Scope scope = Tuning.use(Tuning.DEFAULT.withProgressInterval(0).withReadAhead(0));
        try {
            for (Object[] row : OPS) {
                String name = (String) row[0];
                Op op = (Op) row[1];
                Replica r = replica();
                r.commit();
                List<long[]> seen = new ArrayList<>();
                Progress.setListener((done, total) -> seen.add(new long[] {done, total}));
                op.run(r, dir);
                assertTrue(seen.size() >= 2 || name.equals("writeXsdFile"), name + ": " + seen.size() + " reports");
                long[] last = seen.get(seen.size() - 1);
                assertEquals(last[1], last[0], name + " ends at its total");
                for (int i = 1; i < seen.size(); i++) {
                    assertTrue(seen.get(i)[0] > seen.get(i - 1)[0] && seen.get(i)[1] == last[1], name + " grows");
                }

                Files.writeString(dir.resolve("out"), "old");
                String before = dump(r);
                Progress.setListener((done, total) -> false);
                throwsWith(Progress.Stopped.class, () -> op.run(r, dir), "stopped by the progress handler at");
                noFileThreadLeft(name); // stopped at its first report, a read in two parts has both under way
                assertEquals(before, dump(r), name + " changed the replica");
                assertEquals("old", Files.readString(dir.resolve("out")), name + " replaced the file");
                assertEquals(3, dir.toFile().list().length, name + " left a file behind");

                // A listener calling into the replica being read or written is refused at once, reading
                // or writing (no wait for itself); a read into a new replica leaves r free.
                List<String> refused = new ArrayList<>();
                Progress.setListener((done, total) -> {
                    for (Runnable call : new Runnable[] {() -> r.getClassDef("Item"), () -> r.setName("renamed")}) {
                        try {
                            call.run();
                        } catch (IllegalStateException e) {
                            refused.add(e.getMessage());
                        }
                    }
                    return true;
                });
                op.run(r, dir);
                assertEquals(name.startsWith("read"), refused.isEmpty(), name + ": " + refused);
                for (String why : refused) {
                    assertEquals("replica 'p' is busy reading or writing a document and cannot be used from its progress"
                            + " handler", why, name);
                }
                Progress.setListener(null);
            }
        } finally {
            scope.close();
        }
    }

    @Test
    void withoutParallelFilesFileWorkStaysOnTheCallingThread() throws Exception {
        Replica source = replica();
        String in = dir.resolve("in.xml").toString();
        source.writeXmlFile(in, true, false);
        Tuning eager = Tuning.DEFAULT.withProgressInterval(0).withReadAhead(0).withSplitWrite(0);
        Object[][] ops = { // the tuning, the operation, whether its two parts are joined, whether a thread helps
            {eager.withSplitRead(0, 0.1), (Runnable) () -> Replica.readFromXmlFile(in), 1, true}, // among the instances
            // in one part: the replica's own parser reads its bytes, with no thread to decode them ahead
            {eager.withSplitRead(Long.MAX_VALUE, 0.5), (Runnable) () -> Replica.readFromXmlFile(in), 0, false},
            {eager, (Runnable) () -> source.writeXmlFile(dir.resolve("out.xml").toString(), true, false), 1, true},
        };
        for (boolean parallel : new boolean[] {true, false}) {
            Replica.setFeature("parallelFiles", parallel);
            for (Object[] op : ops) {
                int[] joined = {0};
                String[] helper = {null};
                Progress.setListener((done, total) -> {
                    helper[0] = helper[0] != null ? helper[0] : fileThread();
                    return true;
                });
                Tuning.run(((Tuning) op[0]).onJoined(() -> joined[0]++), (Runnable) op[1]);
                assertEquals(parallel && (boolean) op[3], helper[0] != null, parallel + ": " + helper[0]);
                assertEquals(parallel ? op[2] : 0, joined[0], "parts joined, parallelFiles " + parallel);
            }
        }
    }

    @Test
    void aWriteThatCannotBeMadeNamesTheFileAndLeavesNothing() throws Exception {
        Replica r = replica();
        throwsWith(ReplicaFileException.class, () -> r.writeXmlFile(dir.resolve("no/such/dir/x.xml").toString(),
                true, false), "cannot write XML file", "no/such/dir/x.xml");
        throwsWith(ReplicaFileException.class, () -> r.writeBinaryFile(dir.toString(), true),
                "cannot write binary file", "it is a directory");
        Assumptions.assumeFalse("root".equals(System.getProperty("user.name")), "root writes into read-only directories");
        File ro = dir.resolve("ro").toFile();
        assertTrue(ro.mkdir() && ro.setWritable(false));
        throwsWith(ReplicaFileException.class, () -> r.writeXsdFile(new File(ro, "x.xsd").getPath()),
                "cannot write XSD file", "x.xsd");
        assertEquals(0, ro.list().length);
    }
}
