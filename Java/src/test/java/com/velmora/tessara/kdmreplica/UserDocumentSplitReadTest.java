package com.velmora.tessara.kdmreplica;

import static org.junit.jupiter.api.Assertions.*;

import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * A user's document whose document element holds one element repeated, read in two parts at
 * once: wherever the second part starts, the replica is the one read whole, and a document that
 * fails in either part fails as it does read whole, with the same message, line and column.
 */
class UserDocumentSplitReadTest {
    private static final String SCHEMA = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
            + "<xs:element name='orders'><xs:complexType><xs:sequence>"
            + "<xs:element name='order' type='Order' maxOccurs='unbounded'/></xs:sequence></xs:complexType></xs:element>"
            + "<xs:complexType name='Order'><xs:sequence><xs:element name='customer' type='xs:string'/>"
            + "<xs:element name='quantity' type='xs:int'/><xs:element name='placed' type='xs:date'/>"
            + "<xs:element name='note' type='Note' minOccurs='0'/></xs:sequence>"
            + "<xs:attribute name='id' type='xs:ID' use='required'/><xs:attribute name='after' type='xs:IDREF'/>"
            + "</xs:complexType><xs:complexType name='Note'><xs:attribute name='id' type='xs:ID'/></xs:complexType>"
            + "</xs:schema>";
    private static final int ROWS = 60;

    @TempDir
    Path dir;
    private int joined;

    @AfterEach
    void noThreadLeft() {
        Fx.noFileThreadLeft("a document read in two parts");
    }

    /** The document of {@link #ROWS} orders, each referring to the one before; {@code from} replaced by {@code to}. */
    private Path document(String from, String to) throws Exception {
        StringBuilder b = new StringBuilder("<?xml version='1.0'?>\n<orders>\n");
        for (int i = 0; i < ROWS; i++) {
            b.append("  <order id='o").append(i).append(i > 0 ? "' after='o" + (i - 1) : "").append("'><customer>c ")
                    .append(i).append("</customer><quantity>").append(i).append("</quantity><placed>2024-0")
                    .append(1 + i % 9).append("-1").append(i % 10).append("</placed></order>\n");
        }
        Path f = dir.resolve("orders.xml");
        Files.writeString(f, b.append("</orders>\n").toString().replace(from, to));
        Files.writeString(dir.resolve("orders.xsd"), SCHEMA);
        return f;
    }

    /** The replica read with the document split near {@code middle} (1: read whole), dumped with its document; or the refusal. */
    private String read(Path f, double middle) {
        return read(f, dir.resolve("orders.xsd"), middle);
    }

    private String read(Path f, Path xsd, double middle) {
        Tuning t = middle >= 1 ? Tuning.DEFAULT.withSplitRead(Long.MAX_VALUE, 0.5)
                : Tuning.DEFAULT.withSplitRead(0, middle).onJoined(() -> joined++);
        return Tuning.call(t, () -> {
            try {
                Replica r = Replica.readDocumentFile(f.toString(), xsd.toString());
                return Fx.dump(r).replaceFirst("Replica\\d+", "") + r.getDocument(); // its generated name aside
            } catch (XmlDocumentException e) {
                return e.getMessage();
            }
        });
    }

    @Test
    void everyPlaceReadsTheReplicaReadWhole() throws Exception {
        Path f = document("", "");
        String whole = read(f, 1);
        assertTrue(whole.contains("o59"), whole);
        for (int p = 1; p < 20; p++) {
            assertEquals(whole, read(f, p / 20.0), "split near " + p / 20.0);
        }
        assertTrue(joined > 15, joined + " reads joined of 19");
        // an ID beyond ASCII in the second part that no reference names (one that did would be
        // looked up, and a fault there read again in one part)
        Path beyondAscii = document("id='o59'", "id='\u00f659\ud83d\ude00'");
        String read = read(beyondAscii, 1);
        assertTrue(read.contains("id \"\\u00f659\\ud83d\\ude00\""), read); // the dump's escapes
        assertEquals(read, read(beyondAscii, 0.5));
    }

    /** Every document of the corpus, whatever its shape, valid or not, reads split as it reads whole. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("com.velmora.tessara.kdmreplica.UserDocumentCorpusTest#documents")
    void theCorpusReadsSplitAsWhole(String file) {
        Path doc = UserDocumentCorpusTest.CORPUS.resolve(file);
        Path xsd = doc.resolveSibling("schema.xsd");
        assertEquals(read(doc, xsd, 1), read(doc, xsd, 0.5), file);
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', value = {
        "a value in the second part    | <quantity>55<    | <quantity>5x<",
        "an ID of the first part again | id='o55'         | id='o3'",
        "an ID twice in the second     | id='o56'         | id='o55'",
        "an ID of the first part again, of another class | 2024-02-15</placed> | 2024-02-15</placed><note id='o3'/>",
        "an ID twice in the second, of another class | 2024-02-15</placed> | 2024-02-15</placed><note id='o57'/>",
        "a reference to no ID          | after='o50'      | after='none'",
        "an element out of place       | <customer>c 57<  | <placed>c 57<",
        "an element not of the content | <order id='o58'  | <item id='o58'",
        "the first part too            | <quantity>2<     | <quantity>two<",
    })
    void aDocumentThatFailsFailsAsReadWhole(String fault, String from, String to) throws Exception {
        Path f = document(from, to);
        String whole = read(f, 1);
        assertTrue(whole.contains(" at line "), fault + ": " + whole);
        for (double middle : new double[] {0.2, 0.5, 0.8}) {
            assertEquals(whole, read(f, middle), fault + ", split near " + middle);
        }
    }
}
