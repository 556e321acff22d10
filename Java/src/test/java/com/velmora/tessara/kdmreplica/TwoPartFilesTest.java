package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.Fx.*;
import static org.junit.jupiter.api.Assertions.*;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Date;
import java.util.function.UnaryOperator;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * Files read and written in two parts at once. Wherever a read looks for its second part (in the
 * schema, inside an instance, in a comment or CDATA section that looks like tags), the replica read
 * is the one read whole, and a document that fails fails as it does read whole, with the same
 * message and place. A file written in two parts is, byte for byte, the file written whole.
 */
class TwoPartFilesTest {
    @TempDir
    Path dir;
    private Path file;
    private String text;

    @BeforeEach
    void document() throws Exception {
        Replica r = Fx.replica("split", SCHEMA);
        Model items = r.getModels().getItem("Item");
        Instance[] x = new Instance[120];
        for (int i = 0; i < x.length; i++) {
            x[i] = inst(items, "n", i, "s", "text " + i, "t", new String[] {"a" + i, ""}, "d", new Date(-1000L * i),
                    "f", new double[] {i / 3.0}, "b", i % 2 == 0);
            x[i].setID("id" + i);
        }
        r.commit();
        for (int i = 0; i < x.length; i++) { // references both ways across any place
            x[i].setValue("peer", x[(i + 60) % x.length]);
            x[i].setValue("peers", new Instance[] {x[x.length - 1 - i], x[i]});
        }
        items.getInstances().remove(x[70]);
        inst(items, "s", "created");
        file = dir.resolve("doc.xml");
        r.writeXmlFile(file.toString(), true, true);
        // markup-like texts where a place to split may be looked for
        text = Files.readString(file)
                .replace("<s>text 40</s>", "<s><![CDATA[</s></Item>\n  <Item key=\"i3\"><s>]]></s>")
                .replace("<s>text 80</s>", "<s>&lt;/s>&lt;/Item>\n  &lt;Item></s><!-- </Item>\n  <Item key=\"i5\"> -->");
        Files.writeString(file, text);
    }

    @AfterEach
    void noThreadLeft() {
        noFileThreadLeft("a read or write in two parts");
    }

    /** Reads and writes whose two parts were joined. */
    private int joined;

    /** Every file read in two parts, the second looked for at {@code middle}; joins counted. */
    private Tuning split(double middle) {
        return Tuning.DEFAULT.withSplitRead(0, middle).onJoined(() -> joined++);
    }

    private static final String SCHEMA = "Item: n Integer, s String, t String*, d Date, f Double*, b Boolean, peer"
            + " Relationship, peers Relationship*";

    /** The replica read from the file, or populated from it, with {@code tuning}, dumped. */
    private static String read(Path f, boolean populate, Tuning tuning) {
        return Tuning.call(tuning, () -> {
            if (!populate) {
                return dump(Replica.readFromXmlFile(f.toString()));
            }
            Replica into = Fx.replica("into", SCHEMA);
            into.populatesFromXmlFile(f.toString());
            return dump(into);
        });
    }

    /** {@link #read} with the file read whole. */
    private static String whole(Path f, boolean populate) {
        return read(f, populate, Tuning.DEFAULT.withSplitRead(Long.MAX_VALUE, 0.5));
    }

    @Test
    void everyPlaceReadsTheReplicaReadWhole() {
        String[] expected = {whole(file, false), whole(file, true)};
        for (int p = 1; p < 50; p++) {
            for (int populate = 0; populate < 2; populate++) {
                assertEquals(expected[populate], read(file, populate == 1, split(p / 50.0)), "split near " + p / 50.0);
            }
        }
        // most places are between two instances; the others are read whole again
        assertTrue(joined > 50, joined + " reads joined of 98");
    }

    @Test
    void aDocumentThatFailsFailsAsReadWhole() throws Exception {
        UnaryOperator<String> last = t -> t.substring(0, t.lastIndexOf("<Item"));
        Object[][] faults = {
            {"a bad value late", (UnaryOperator<String>) t -> t.replace("<n>110</n>", "<n>1x0</n>")},
            {"a key used in both parts", (UnaryOperator<String>) t -> t.replace("key=\"i110\"", "key=\"i2\"")},
            {"an identifier used in both parts", (UnaryOperator<String>) t -> t.replace("id=\"id110\"", "id=\"id2\"")},
            {"an identifier used twice in the first part", (UnaryOperator<String>) t -> t.replace("id=\"id9\"", "id=\"id2\"")},
            {"a reference to no key", (UnaryOperator<String>) t -> t.replace("ref=\"i2\"", "ref=\"i999\"")},
            {"a document cut off", last},
            {"markup after the document element", (UnaryOperator<String>) t -> t + "<Item/>"},
        };
        for (Object[] f : faults) {
            @SuppressWarnings("unchecked")
            String broken = ((UnaryOperator<String>) f[1]).apply(text);
            assertNotEquals(text, broken, (String) f[0]);
            Path p = Files.writeString(dir.resolve("broken.xml"), broken);
            String expected = assertThrows(IllegalArgumentException.class, () -> whole(p, false), (String) f[0]).getMessage();
            IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                    () -> read(p, false, split(0.3)), (String) f[0]);
            assertEquals(expected, e.getMessage(), (String) f[0]);
            // populated into a replica with a row: it stays as it was, and then takes the sound file
            Replica into = withOneRow();
            String before = dump(into);
            assertThrows(IllegalArgumentException.class,
                    () -> Tuning.run(split(0.3), () -> into.populatesFromXmlFile(p.toString())), (String) f[0]);
            assertEquals(before, dump(into), (String) f[0]);
            Tuning.run(split(0.3), () -> into.populatesFromXmlFile(file.toString()));
            Replica sound = withOneRow();
            sound.populatesFromXmlFile(file.toString());
            assertEquals(dump(sound), dump(into), (String) f[0]);
        }
    }

    private static Replica withOneRow() {
        Replica r = Fx.replica("into", SCHEMA);
        inst(r.getModels().getItem("Item"), "n", -1).setID("kept");
        return r;
    }

    /**
     * Every type's edge values (single and multi-valued, no value, empty lists, deleted instances)
     * read in two parts are the replica read whole. Populated into a replica with an index on every
     * attribute, the indexes find the rows of both parts; a populate that fails at its last
     * reference, both parts in the columns already, leaves that replica as it was.
     */
    @Test
    void everyTypeReadInTwoPartsIsReadWholeAndAFailedPopulateChangesNothing() throws Exception {
        Path f = dir.resolve("sample.xml");
        Fx.sample(false).writeXmlFile(f.toString(), true, true);
        String expected = whole(f, false);
        for (int p = 1; p < 20; p++) {
            assertEquals(expected, read(f, false, split(p / 20.0)), "split near " + p / 20.0);
        }
        Replica into = Fx.replica("into", SCHEMA);
        Model items = into.getModels().getItem("Item");
        String[] attributes = {"n", "s", "t", "d", "f", "b", "peer", "peers"};
        for (String a : attributes) {
            items.createIndex(a);
        }
        Tuning.run(split(0.5), () -> into.populatesFromXmlFile(file.toString()));
        String before = dump(into);
        String again = text.replaceAll(" id=\"id\\d+\"", ""); // its instances again, without identifiers
        int last = again.lastIndexOf("ref=\"");
        Path broken = Files.writeString(dir.resolve("broken.xml"),
                again.substring(0, last) + again.substring(last).replaceFirst("ref=\"i\\d+\"", "ref=\"i999\""));
        throwsWith(XmlDocumentException.class,
                () -> Tuning.run(split(0.5), () -> into.populatesFromXmlFile(broken.toString())), "'i999'");
        assertEquals(before, dump(into));
        for (int i = 0; i < items.getInstances().getCount(); i++) {
            Instance x = items.getInstances().getItem(i);
            for (String a : new String[] {"n", "s", "d", "b", "peer"}) {
                Object v = x.getValue(a);
                assertTrue(v == null || Arrays.asList(items.selectInstances(a, v, false)).contains(x), a + " of " + i);
            }
        }
    }

    /** The file written, or the failure's message. */
    private String written(Replica r, Path p, boolean states, long splitMinimum) throws Exception {
        try {
            Tuning.run(Tuning.DEFAULT.withSplitWrite(splitMinimum).onJoined(() -> joined++),
                    () -> r.writeXmlFile(p.toString(), true, states));
            return Files.readString(p);
        } catch (IllegalArgumentException e) {
            return "fails: " + e.getMessage();
        }
    }

    @Test
    void aFileWrittenInTwoPartsIsTheFileWrittenWhole() throws Exception {
        Replica r = Fx.replica("w", SCHEMA);
        Model items = r.getModels().getItem("Item");
        int written = 0;
        // every size, so that the halves meet after every kind of instance: without values (an
        // empty element), with values, deleted, created; then a replica of every type and state,
        // which fails without states (a reference to a deleted instance) as it fails written whole
        for (int i = 0; i < 14; i++) {
            Instance x = items.createInstance();
            if (i % 3 != 0) {
                x.setValue("s", "v" + i);
            }
            if (i == 5) {
                r.commit();
                items.getInstances().remove(x);
            }
            for (Replica w : i < 13 ? new Replica[] {r} : new Replica[] {r, Fx.sample(false)}) {
                for (boolean states : new boolean[] {false, true}) {
                    String whole = written(w, dir.resolve("one.xml"), states, Long.MAX_VALUE);
                    assertEquals(whole, written(w, dir.resolve("two.xml"), states, 0), i + " instances, " + states);
                    written += whole.startsWith("fails: ") ? 0 : 1;
                }
            }
        }
        assertEquals(29, written);
        assertEquals(written - 2, joined, "writes joined (but of a single instance)");
    }
}
