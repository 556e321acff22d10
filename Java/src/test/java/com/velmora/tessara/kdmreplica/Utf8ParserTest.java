package com.velmora.tessara.kdmreplica;

import static java.nio.charset.StandardCharsets.UTF_8;
import static org.junit.jupiter.api.Assertions.*;

import java.io.ByteArrayInputStream;
import java.io.FilterInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.StringReader;
import java.util.ArrayList;
import java.util.List;
import java.util.TreeSet;
import javax.xml.stream.XMLStreamConstants;
import javax.xml.stream.XMLStreamException;
import javax.xml.stream.XMLStreamReader;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The replica's own parser against the JDK's: a document it reads gives the events the JDK's
 * reader gives; a document the JDK's refuses it declines, so that the JDK's words the error.
 */
class Utf8ParserTest {
    /** The events of a reader: names with their namespaces, attributes and declarations, texts joined. */
    private static List<String> events(XMLStreamReader r) throws XMLStreamException {
        if ("1.1".equals(r.getVersion())) {
            throw new XMLStreamException("refused by the replica's reader");
        }
        List<String> out = new ArrayList<>();
        StringBuilder text = new StringBuilder();
        for (int depth = 0; r.hasNext();) {
            int e = r.next();
            if (e == XMLStreamConstants.CHARACTERS || e == XMLStreamConstants.CDATA || e == XMLStreamConstants.SPACE) {
                text.append(r.getText());
                continue;
            }
            if (e == XMLStreamConstants.DTD || e == XMLStreamConstants.ENTITY_REFERENCE) {
                throw new XMLStreamException("refused by the replica's reader");
            }
            if (e != XMLStreamConstants.START_ELEMENT && e != XMLStreamConstants.END_ELEMENT) {
                continue; // comments and instructions
            }
            if (depth > 0 && text.length() > 0) {
                out.add("text " + text);
            }
            text.setLength(0);
            if (e == XMLStreamConstants.END_ELEMENT) {
                out.add("end " + r.getName());
                depth--;
                continue;
            }
            depth++;
            TreeSet<String> attributes = new TreeSet<>();
            for (int i = 0; i < r.getAttributeCount(); i++) {
                attributes.add(r.getAttributeName(i) + "=" + r.getAttributeValue(i));
            }
            for (int i = 0; i < r.getNamespaceCount(); i++) {
                attributes.add("ns " + r.getNamespacePrefix(i) + "=" + r.getNamespaceURI(i));
            }
            out.add("start " + r.getName() + " " + r.getPrefix() + " " + attributes + " c="
                    + r.getNamespaceContext().getNamespaceURI("c"));
        }
        return out;
    }

    private static Utf8Parser own(String doc) {
        return new Utf8Parser(new ByteArrayInputStream(doc.getBytes(UTF_8)), "test", new Limits.Scan());
    }

    private static List<String> jdk(String doc) throws XMLStreamException {
        String chars = doc.startsWith("\uFEFF") ? doc.substring(1) : doc; // a file's byte order mark
        return events(XmlInput.inputFactory().createXMLStreamReader(new StringReader(chars)));
    }

    @ParameterizedTest
    @ValueSource(strings = {
        "<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n<!-- c --><a/>\n<?pi data?>\n",
        "\uFEFF<a xmlns='u' xmlns:c=\"v\" c:x=' 1\t2\r\n3&#10;4&#x9;' y=\"&lt;&amp;&gt;&apos;&quot;\"><c:b/></a>",
        "<a>x&#65;&#x1F600;y<![CDATA[&]]]]>z\r\n\r<!-- -a- -->w<?p?>]]&gt;]</a>",
        "<a xmlns='u'><b xmlns=''><c xmlns:c='w' c:d='1' d='2'/></b>\u00e9\u20ac\uD83D\uDE00</a>",
        "<a >  <b\n\tq = \"1\"\n/>\t<b></b ></a>",
        "<a xml:lang='en' b='\u00e9'>\u0085\u2028</a>",
        "<a b='x\u007fy'>\u007f</a>",
    })
    void readsAsTheJdkReads(String doc) throws XMLStreamException {
        assertEquals(jdk(doc), events(own(doc)));
    }

    /** Texts, values and names that meet the end of the parser's buffer at every kind of place. */
    @ParameterizedTest
    @ValueSource(ints = {1, 7, 4093, 65521})
    void readsAcrossTheBuffersEnd(int step) throws XMLStreamException {
        StringBuilder d = new StringBuilder("<root xmlns:p='u'>");
        String[] pieces = {"\u00e9", "&amp;", "&#x1F600;", "\r\n", "x", "]]", "<![CDATA[c]]>", "<!--c-->"};
        for (int i = 0; d.length() < 200_000; i += step) {
            d.append("<p:e").append(i % 97).append(" a='").append(pieces[i % 5].repeat(i % 2000))
                    .append("' b='").append("y".repeat(i % 1500)).append("'>") // plain values held across a refill
                    .append(pieces[i % pieces.length].repeat(1 + i % 300)).append("</p:e").append(i % 97).append(">");
        }
        String doc = d.append("</root>").toString();
        assertEquals(jdk(doc), events(own(doc)));
        // read a few bytes at a time: the buffer is refilled inside nearly every long tag
        InputStream trickle = new FilterInputStream(new ByteArrayInputStream(doc.getBytes(UTF_8))) {
            @Override
            public int read(byte[] b, int off, int len) throws IOException {
                return super.read(b, off, Math.min(len, 1 + step % 13));
            }
        };
        assertEquals(jdk(doc), events(new Utf8Parser(trickle, "test", new Limits.Scan())));
    }

    @ParameterizedTest
    @ValueSource(strings = {
        "", "<a>", "<a></b>", "<a/><b/>", "<a/>x", "x<a/>", "<a b='1' b='2'/>", "<a b='<'/>", "<a b=1/>",
        "<a xmlns:p='u' xmlns:q='u' p:x='1' q:x='2'/>", "<p:a/>", "<a p:b='1'/>", "<a xmlns:p=''/>",
        "<a>]]></a>", "<a>&foo;</a>", "<a>&#0;</a>", "<a>&#xFFFE;</a>", "<a>&#x110000;</a>", "<a>&#X41;</a>",
        "<a>&#65</a>", "<a>\u0001</a>", "<a><!-- a -- b --></a>", "<a><!-- a ---></a>", "<a><?xml x?></a>",
        "<?xml version='1.1'?><a/>", "<?xml version='1.0' standalone='maybe'?><a/>", " <?xml version='1.0'?><a/>",
        "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", "<a b='1'c='2'/>", "<a><![CDATA[x</a>", "<a/><!-- x",
        "<a>\uFFFF</a>",
    })
    void declinesWhatTheJdkRefuses(String doc) {
        assertThrows(XMLStreamException.class, () -> jdk(doc));
        assertThrows(Utf8Parser.Declined.class, () -> events(own(doc)));
    }

    @ParameterizedTest
    @ValueSource(strings = {
        "<a>\u00ff</a>", "<a>\u0800</a>", "<a>\uD7FF\uE000</a>", // the bytes cut at each place
    })
    void refusesMalformedUtf8(String doc) throws XMLStreamException {
        byte[] b = doc.getBytes(UTF_8);
        assertFalse(jdk(doc).isEmpty());
        for (int cut = 3; cut < b.length - 4; cut++) {
            byte[] bad = b.clone();
            bad[cut] = (byte) (bad[cut] < 0 ? 0x41 : 0x80); // a stray or a missing continuation byte
            Utf8Parser p = new Utf8Parser(new ByteArrayInputStream(bad), "test", new Limits.Scan());
            assertThrows(Utf8Parser.Declined.class, () -> events(p), "byte " + cut);
        }
        for (byte[] overlong : new byte[][] {{(byte) 0xC0, (byte) 0x81}, {(byte) 0xE0, (byte) 0x80, (byte) 0x80},
                {(byte) 0xED, (byte) 0xA0, (byte) 0x80}, {(byte) 0xF4, (byte) 0x90, (byte) 0x80, (byte) 0x80}}) {
            byte[] bad = new byte[overlong.length + 7];
            System.arraycopy("<a>".getBytes(UTF_8), 0, bad, 0, 3);
            System.arraycopy(overlong, 0, bad, 3, overlong.length);
            System.arraycopy("</a>".getBytes(UTF_8), 0, bad, 3 + overlong.length, 4);
            Utf8Parser p = new Utf8Parser(new ByteArrayInputStream(bad), "test", new Limits.Scan());
            assertThrows(Utf8Parser.Declined.class, () -> events(p));
        }
    }

    /** A name longer than the JDK's parser takes is declined, as the JDK refuses it. */
    @Test
    void declinesANameTheJdkFindsTooLong() {
        String doc = "<a " + "n".repeat(1001) + "='1'/>";
        assertThrows(XMLStreamException.class, () -> jdk(doc));
        assertThrows(Utf8Parser.Declined.class, () -> events(own(doc)));
    }

    /** Constructs left to the JDK's parser, which reads them: declined as no fault of the document. */
    @ParameterizedTest
    @ValueSource(strings = {
        "<\u00e9/>", "<a b\u00e9='1'/>", "<a xmlns:xml='http://www.w3.org/XML/1998/namespace'/>",
        "<a><!-- a > b --></a>", "<a><?p a<b?></a>", "<?xml version='1.0' encoding='US-ASCII'?><a/>",
        "<a><?p:q x?></a>", "<:a/>", "<a :b='1'/>",
    })
    void leavesOtherConstructsToTheJdk(String doc) throws XMLStreamException {
        jdk(doc);
        Utf8Parser.Declined d = assertThrows(Utf8Parser.Declined.class, () -> events(own(doc)));
        assertFalse(d.fault, d.getMessage());
    }

    /** The document scan's limits: what the scan refuses is declined, what it lets pass is read. */
    @ParameterizedTest
    @ValueSource(strings = {
        "maxTextLength 8 <a>12345678</a>|<a>123456789</a>", "maxTextLength 8 <a>12<!--4-->5678</a>|<a><!--45678--></a>",
        "maxAttributeLength 4 <a b='1234'/>|<a b='1&#9;'/>",
        "maxNamespaceDeclarations 2 <a xmlns:p='u' xmlns:q='u'/>|<a xmlns:p='u' xmlns:q='u' xmlns='v'/>",
    })
    void declinesWhatTheScanRefuses(String row) throws XMLStreamException {
        String[] w = row.split(" ", 3);
        String[] docs = w[2].split("\\|");
        long was = Limits.get(w[0]);
        Limits.set(w[0], Long.parseLong(w[1]));
        try {
            assertEquals(jdk(docs[0]), events(own(docs[0])));
            Utf8Parser.Declined d = assertThrows(Utf8Parser.Declined.class, () -> events(own(docs[1])));
            assertFalse(d.fault);
            Limits.Scan scan = new Limits.Scan();
            byte[] b = docs[1].getBytes(UTF_8);
            assertThrows(Limits.Exceeded.class, () -> scan.step(b, 0, b.length));
        } finally {
            Limits.set(w[0], was);
        }
    }
}
