package com.velmora.tessara.kdmreplica;

import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.Iterator;
import javax.xml.XMLConstants;
import javax.xml.namespace.NamespaceContext;
import javax.xml.namespace.QName;
import javax.xml.stream.XMLStreamException;
import javax.xml.stream.XMLStreamReader;

/**
 * The StAX view of what {@link Utf8Parser} has read: the current event, the open elements with
 * their namespace bindings, the current element's attributes and the current text. The parser
 * fills these; this class answers the reader's questions about them.
 */
abstract class Utf8Events implements XMLStreamReader {
    /** A name as written, with its prefix and local part; one object for all its occurrences. */
    static final class Sym {
        final byte[] bytes;
        final int hash;
        final String qname;
        final String prefix;
        final String local;
        /** Whether the name is a qualified name of XML namespaces (no colon, or one inside it). */
        final boolean qualified;
        /** How often "xmlns" stands in the name: the count {@link Limits.Scan} takes for namespace declarations. */
        final int xmlns;

        Sym(byte[] bytes, int hash) {
            this.bytes = bytes;
            this.hash = hash;
            this.qname = new String(bytes, StandardCharsets.ISO_8859_1);
            int colon = qname.indexOf(':');
            this.prefix = colon < 0 ? "" : qname.substring(0, colon);
            this.local = colon < 0 ? qname : qname.substring(colon + 1);
            this.qualified = colon < 0 || colon > 0 && local.indexOf(':') < 0 && !local.isEmpty()
                    && (Character.isLetter(local.charAt(0)) || local.charAt(0) == '_'); // ASCII names only
            int n = 0;
            for (int at = qname.indexOf("xmlns"); at >= 0; at = qname.indexOf("xmlns", at + 5)) {
                n++;
            }
            this.xmlns = n;
        }
    }

    int event = START_DOCUMENT;
    /** The XML declaration's version ("1.0") and standalone, when the document has one. */
    String version;
    boolean standalone;
    boolean standaloneSet;

    /** Open elements, the innermost at {@code depth - 1}, and where each one's namespace bindings start. */
    Sym[] open = new Sym[16];
    String[] openNs = new String[16];
    int[] openBindings = new int[17];
    int depth;
    /** The namespace bindings in scope, the innermost last: prefix ("" for the default) and name. */
    String[] boundPrefix = new String[8];
    String[] boundUri = new String[8];
    int bound;

    /**
     * The current element's attributes (not its namespace declarations). A value of plain ASCII,
     * written as it reads, stays in the parser's buffer until it is asked for: its bytes are
     * {@link #heldBytes()} from {@link #heldFrom}, {@code attrLength[i]} of them (-1 for a value
     * that is not held so), and {@code attrValue[i]} is null until then.
     */
    Sym[] attr = new Sym[8];
    String[] attrValue = new String[8];
    String[] attrNs = new String[8];
    int[] attrLength = new int[8];
    int attrCount;

    /** The buffer that holds the current start tag's plain values. */
    abstract byte[] heldBytes();

    /** Where attribute i's value starts in {@link #heldBytes()}, when it is held there. */
    abstract int heldFrom(int i);

    /**
     * The length in bytes of attribute i's value of the current start tag when it is held as plain
     * ASCII written as it reads; -1 when it is not.
     */
    int heldLength(int i) {
        requireAttribute(i);
        return attrLength[i];
    }

    private String value(int i) {
        String v = attrValue[i];
        if (v == null) {
            v = attrValue[i] = new String(heldBytes(), heldFrom(i), attrLength[i], StandardCharsets.ISO_8859_1);
        }
        return v;
    }

    /** The current text. */
    char[] text = new char[256];
    int textLength;

    /** The namespace bound to {@code prefix} ("" the default) in scope, or null. */
    String lookup(String prefix) {
        for (int i = bound - 1; i >= 0; i--) {
            if (boundPrefix[i].equals(prefix)) {
                return boundUri[i];
            }
        }
        return null;
    }

    static boolean isSpace(int c) {
        return c == ' ' || c == '\n' || c == '\t' || c == '\r';
    }

    void requireElement() {
        if (event != START_ELEMENT && event != END_ELEMENT) {
            throw new IllegalStateException("the current event is not an element");
        }
    }

    void requireStart() {
        if (event != START_ELEMENT) {
            throw new IllegalStateException("the current event is not a start tag");
        }
    }

    @Override
    public Object getProperty(String name) {
        if (name == null) {
            throw new IllegalArgumentException("the property name is null");
        }
        return null;
    }

    @Override
    public void require(int type, String namespaceURI, String localName) throws XMLStreamException {
        if (type != event || namespaceURI != null && !namespaceURI.equals(getNamespaceURI())
                || localName != null && !localName.equals(getLocalName())) {
            throw new XMLStreamException("the current event is not the one required", getLocation());
        }
    }

    @Override
    public String getElementText() throws XMLStreamException {
        requireStart();
        StringBuilder t = new StringBuilder();
        for (int e; (e = next()) != END_ELEMENT;) {
            if (e == CHARACTERS) {
                t.append(text, 0, textLength);
            } else if (e == START_ELEMENT) {
                throw new XMLStreamException("an element inside a text-only element", getLocation());
            }
        }
        return t.toString();
    }

    @Override
    public int nextTag() throws XMLStreamException {
        for (;;) {
            int e = next();
            if (e == START_ELEMENT || e == END_ELEMENT) {
                return e;
            }
            if (!isWhiteSpace()) {
                throw new XMLStreamException("text where a tag is expected", getLocation());
            }
        }
    }

    @Override
    public boolean hasNext() {
        return event != END_DOCUMENT;
    }

    @Override
    public void close() {
        // the input is the caller's to close
    }

    @Override
    public String getNamespaceURI(String prefix) {
        return namespaceOf(prefix, boundPrefix, boundUri, bound);
    }

    /** The namespace of {@code prefix} ("" the default) among the first {@code n} bindings, or null. */
    private static String namespaceOf(String prefix, String[] prefixes, String[] uris, int n) {
        if (prefix == null) {
            throw new IllegalArgumentException("the prefix is null");
        }
        if (prefix.equals("xml")) {
            return XMLConstants.XML_NS_URI;
        }
        if (prefix.equals("xmlns")) {
            return XMLConstants.XMLNS_ATTRIBUTE_NS_URI;
        }
        for (int i = n - 1; i >= 0; i--) {
            if (prefixes[i].equals(prefix)) {
                return uris[i].isEmpty() ? null : uris[i];
            }
        }
        return null;
    }

    @Override
    public boolean isStartElement() {
        return event == START_ELEMENT;
    }

    @Override
    public boolean isEndElement() {
        return event == END_ELEMENT;
    }

    @Override
    public boolean isCharacters() {
        return event == CHARACTERS;
    }

    @Override
    public boolean isWhiteSpace() {
        if (event != CHARACTERS) {
            return false;
        }
        for (int i = 0; i < textLength; i++) {
            if (!isSpace(text[i])) {
                return false;
            }
        }
        return true;
    }

    @Override
    public String getAttributeValue(String namespaceURI, String localName) {
        requireStart();
        for (int i = 0; i < attrCount; i++) {
            if (attr[i].local.equals(localName) && (namespaceURI == null
                    || namespaceURI.equals(attrNs[i] == null ? "" : attrNs[i]))) {
                return value(i);
            }
        }
        return null;
    }

    @Override
    public int getAttributeCount() {
        requireStart();
        return attrCount;
    }

    private void requireAttribute(int i) {
        requireStart();
        if (i < 0 || i >= attrCount) {
            throw new IndexOutOfBoundsException("attribute " + i + " of " + attrCount);
        }
    }

    @Override
    public QName getAttributeName(int index) {
        requireAttribute(index);
        return new QName(attrNs[index] == null ? "" : attrNs[index], attr[index].local, attr[index].prefix);
    }

    @Override
    public String getAttributeNamespace(int index) {
        requireAttribute(index);
        return attrNs[index];
    }

    @Override
    public String getAttributeLocalName(int index) {
        requireAttribute(index);
        return attr[index].local;
    }

    @Override
    public String getAttributePrefix(int index) {
        requireAttribute(index);
        return attr[index].prefix;
    }

    @Override
    public String getAttributeType(int index) {
        requireAttribute(index);
        return "CDATA";
    }

    @Override
    public String getAttributeValue(int index) {
        requireAttribute(index);
        return value(index);
    }

    @Override
    public boolean isAttributeSpecified(int index) {
        requireAttribute(index);
        return true;
    }

    /** The first binding the current element declares (it is open, and innermost). */
    private int firstBinding() {
        requireElement();
        return openBindings[depth - 1];
    }

    @Override
    public int getNamespaceCount() {
        return bound - firstBinding();
    }

    @Override
    public String getNamespacePrefix(int index) {
        String p = boundPrefix[binding(index)];
        return p.isEmpty() ? null : p;
    }

    @Override
    public String getNamespaceURI(int index) {
        String uri = boundUri[binding(index)];
        return uri.isEmpty() ? null : uri; // an undeclared default namespace, as the JDK's reader gives it
    }

    private int binding(int index) {
        int first = firstBinding();
        if (index < 0 || index >= bound - first) {
            throw new IndexOutOfBoundsException("namespace declaration " + index + " of " + (bound - first));
        }
        return first + index;
    }

    @Override
    public NamespaceContext getNamespaceContext() {
        String[] prefixes = Arrays.copyOf(boundPrefix, bound);
        String[] uris = Arrays.copyOf(boundUri, bound);
        return new NamespaceContext() {
            @Override
            public String getNamespaceURI(String prefix) {
                return namespaceOf(prefix, prefixes, uris, prefixes.length);
            }

            @Override
            public String getPrefix(String namespaceURI) {
                Iterator<String> p = getPrefixes(namespaceURI);
                return p.hasNext() ? p.next() : null;
            }

            @Override
            public Iterator<String> getPrefixes(String namespaceURI) {
                java.util.ArrayList<String> found = new java.util.ArrayList<>();
                for (int i = prefixes.length - 1; i >= 0; i--) {
                    if (uris[i].equals(namespaceURI) && namespaceURI.equals(getNamespaceURI(prefixes[i]))
                            && !found.contains(prefixes[i])) {
                        found.add(prefixes[i]);
                    }
                }
                return found.iterator();
            }
        };
    }

    @Override
    public int getEventType() {
        return event;
    }

    private void requireText() {
        if (event != CHARACTERS) {
            throw new IllegalStateException("the current event has no text");
        }
    }

    @Override
    public String getText() {
        requireText();
        return new String(text, 0, textLength);
    }

    @Override
    public char[] getTextCharacters() {
        requireText(); // no String of the text: a value's characters are read this way
        return text;
    }

    @Override
    public int getTextCharacters(int sourceStart, char[] target, int targetStart, int length) {
        int n = Math.max(0, Math.min(length, textLength - sourceStart));
        System.arraycopy(getTextCharacters(), sourceStart, target, targetStart, n);
        return n;
    }

    @Override
    public int getTextStart() {
        return 0;
    }

    @Override
    public int getTextLength() {
        return textLength;
    }

    @Override
    public String getEncoding() {
        return "UTF-8";
    }

    @Override
    public boolean hasText() {
        return event == CHARACTERS;
    }

    @Override
    public QName getName() {
        requireElement();
        Sym el = open[depth - 1];
        String ns = openNs[depth - 1];
        return new QName(ns == null ? "" : ns, el.local, el.prefix);
    }

    @Override
    public String getLocalName() {
        requireElement();
        return open[depth - 1].local;
    }

    @Override
    public boolean hasName() {
        return event == START_ELEMENT || event == END_ELEMENT;
    }

    @Override
    public String getNamespaceURI() {
        return hasName() ? openNs[depth - 1] : null;
    }

    @Override
    public String getPrefix() {
        requireElement();
        return open[depth - 1].prefix;
    }

    @Override
    public String getVersion() {
        return version;
    }

    @Override
    public boolean isStandalone() {
        return standalone;
    }

    @Override
    public boolean standaloneSet() {
        return standaloneSet;
    }

    @Override
    public String getCharacterEncodingScheme() {
        return version == null ? null : "UTF-8";
    }

    @Override
    public String getPITarget() {
        return null;
    }

    @Override
    public String getPIData() {
        return null;
    }
}
