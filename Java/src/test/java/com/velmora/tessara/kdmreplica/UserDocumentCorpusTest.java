package com.velmora.tessara.kdmreplica;

import static org.junit.jupiter.api.Assertions.*;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Date;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The corpus of users' schemas ({@code -Dcorvexa.userxml}): in each folder every {@code valid-*.xml}
 * is read with {@code schema.xsd}, written back valid by xmllint and equal in content to itself
 * (or to {@code valid-NAME.written.xml} where the schema's order differs from the input's); every
 * {@code invalid-*.xml} is refused at the line and column, and with the words, of its first-line
 * comment {@code <!-- refused: LINE:COLUMN words -->}; every {@code refused/*.xsd} likewise. A read
 * or write stopped by the progress handler leaves no file.
 */
class UserDocumentCorpusTest {
    static final Path CORPUS = Path.of(System.getProperty("corvexa.userxml", "tests/data/userxml"));
    private static final Pattern REFUSED = Pattern.compile("<!-- refused: (\\d+):(\\d+) (.*?) -->");

    @TempDir
    Path dir;

    static Stream<String> files(String glob) throws Exception {
        try (Stream<Path> all = Files.walk(CORPUS)) {
            List<String> found = all.filter(p -> p.getFileSystem().getPathMatcher("glob:" + glob).matches(CORPUS.relativize(p)))
                    .map(p -> CORPUS.relativize(p).toString()).sorted().collect(Collectors.toList());
            assertFalse(found.isEmpty(), "no " + glob + " in " + CORPUS);
            return found.stream();
        }
    }

    static Stream<String> valid() throws Exception {
        return files("*/valid-*.xml").filter(f -> !f.endsWith(".written.xml"));
    }

    static Stream<String> documents() throws Exception {
        return files("*/*valid-*.xml").filter(f -> !f.endsWith(".written.xml"));
    }

    static Stream<String> invalid() throws Exception {
        return Stream.concat(files("*/invalid-*.xml"), files("refused/*.xsd"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("valid")
    void roundTrips(String file) throws Exception {
        Path doc = CORPUS.resolve(file);
        Path xsd = doc.resolveSibling("schema.xsd");
        Replica r = Replica.readDocumentFile(doc.toString(), xsd.toString());
        Path out = dir.resolve("out.xml");
        r.writeDocumentFile(out.toString());
        String written = Files.readString(out);
        assertEquals(written, r.getDocument(), "the file and the string forms differ");
        String xmllint = System.getProperty("corvexa.xmllint", "");
        assertFalse(xmllint.isEmpty(), "xmllint is required (Debian package libxml2-utils, scripts/install-deps)");
        Process p = new ProcessBuilder(xmllint, "--noout", "--nonet", "--schema", xsd.toString(), out.toString())
                .redirectErrorStream(true).start();
        String said = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, p.waitFor(), () -> "xmllint on " + file + " written back:\n" + said + "\n" + written);
        Path expected = doc.resolveSibling(doc.getFileName().toString().replace(".xml", ".written.xml"));
        assertEquals(Fx.canonical(Files.readString(Files.exists(expected) ? expected : doc)), Fx.canonical(written),
                written);
        // stopped by the progress handler, a read and a write leave nothing behind
        Files.delete(out);
        Progress.setListener((done, total) -> false);
        try {
            assertThrows(Progress.Stopped.class, () -> Replica.readDocumentFile(doc.toString(), xsd.toString()));
            assertThrows(Progress.Stopped.class, () -> r.writeDocumentFile(out.toString()));
        } finally {
            Progress.setListener(null);
        }
        try (Stream<Path> left = Files.list(dir)) {
            assertEquals(List.of(), left.collect(Collectors.toList()));
        }
    }

    /** Each shape keeps every value and the order its schema gives them (an xs:all's in the schema's order). */
    @ParameterizedTest(name = "{1}")
    @org.junit.jupiter.params.provider.CsvSource(delimiter = '|', textBlock = """
        <xs:sequence><xs:choice><xs:element name='a' type='xs:int' maxOccurs='9'/><xs:element name='b' type='xs:int' maxOccurs='9'/></xs:choice><xs:sequence minOccurs='0'><xs:element name='c' type='xs:int'/><xs:element name='d' type='xs:int' maxOccurs='3'/></xs:sequence></xs:sequence> | <r><b>1</b><b>2</b><c>3</c><d>1</d><d>2</d></r> | <r><b>1</b><b>2</b><c>3</c><d>1</d><d>2</d></r>
        <xs:sequence maxOccurs='unbounded'><xs:element name='a' type='xs:int' maxOccurs='2'/></xs:sequence> | <r><a>1</a><a>2</a><a>3</a><a>4</a><a>5</a></r> | <r><a>1</a><a>2</a><a>3</a><a>4</a><a>5</a></r>
        <xs:sequence minOccurs='0'><xs:element name='a' type='xs:int'/><xs:element name='b' type='xs:int'/></xs:sequence> | <r/> | <r></r>
        <xs:all><xs:element name='a' type='xs:int'/><xs:element name='b' type='xs:int' minOccurs='0'/></xs:all> | <r><b>2</b><a>1</a></r> | <r><a>1</a><b>2</b></r>
        <xs:sequence><xs:choice maxOccurs='unbounded'><xs:element name='a' type='xs:int'/></xs:choice><xs:element name='z' type='xs:int' minOccurs='0'/></xs:sequence> | <r><a>3</a><a>1</a><a>2</a><z>9</z></r> | <r><a>3</a><a>1</a><a>2</a><z>9</z></r>
        """)
    void shapesKeepTheirValuesInTheirOrder(String content, String document, String written) throws Exception {
        String xsd = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:element name='r'><xs:complexType>" + content
                + "</xs:complexType></xs:element></xs:schema>";
        String back = Replica.readDocumentString(document, xsd).getDocument();
        Fx.validate(xsd, back);
        assertEquals(written, back.substring(back.indexOf("?>") + 2).replaceAll("\\s*\\n\\s*", ""));
    }

    /** Line breaks and tabs, which a reader would normalise, are written as references and read back as they were. */
    @org.junit.jupiter.api.Test
    void valuesWithLineBreaksAndTabsReadBackAsTheyWere() throws Exception {
        Path xsd = CORPUS.resolve("order/schema.xsd");
        Replica r = Replica.readDocumentFile(CORPUS.resolve("order/valid-card.xml").toString(), xsd.toString());
        Instance item = r.getModels().getItem("Item").getInstances().getItem(0);
        item.setValue("title", "a\r\nb\tc\rd\n");
        item.setValue("sku", " x\ty\nz\r\n ");
        Instance back = Replica.readDocumentString(r.getDocument(), Files.readString(xsd)).getModels().getItem("Item")
                .getInstances().getItem(0);
        assertEquals("a\r\nb\tc\rd\n| x\ty\nz\r\n ", back.getValue("title") + "|" + back.getValue("sku"));
        item.setValue("title", "half \ud83d pair");
        Fx.throwsWith(IllegalArgumentException.class, r::getDocument, "'half \ud83d pair' has an unpaired surrogate");
        item.setValue("title", "whole");
        Instance order = r.getModels().getItem("Order").getInstances().getItem(0);
        order.setValue("placed", new Date(java.time.LocalDate.of(0, 3, 1).toEpochDay() * 86_400_000L));
        Fx.throwsWith(IllegalArgumentException.class, r::getDocument, "the date 0000-03-01 falls in year 0000");
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("invalid")
    void isRefusedAtItsPlace(String file) throws Exception {
        Path path = CORPUS.resolve(file);
        Matcher m = REFUSED.matcher(Files.readAllLines(path).get(0));
        assertTrue(m.matches(), file + " starts with no '<!-- refused: LINE:COLUMN words -->'");
        Path xsd = file.endsWith(".xsd") ? path : path.resolveSibling("schema.xsd");
        Path doc = file.endsWith(".xsd") ? Files.writeString(dir.resolve("empty.xml"), "<empty/>") : path;
        XmlDocumentException e = assertThrows(XmlDocumentException.class,
                () -> Replica.readDocumentFile(doc.toString(), xsd.toString()), file);
        String place = " at line " + m.group(1) + ", column " + m.group(2) + ": ";
        assertTrue(e.getMessage().contains(place) && e.getMessage().contains(m.group(3)), e.getMessage());
    }
}
