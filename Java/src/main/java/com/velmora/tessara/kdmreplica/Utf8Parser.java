package com.velmora.tessara.kdmreplica;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.NoSuchElementException;
import javax.xml.XMLConstants;
import javax.xml.stream.Location;

/**
 * The replica's own StAX reader over the bytes of a UTF-8 document, for the large files the
 * replica reads most: it decodes, checks and tokenises in one pass, where the JDK's parser is
 * handed characters decoded apart and spends most of a large read on its general machinery.
 *
 * <p>It reads a strict subset of XML 1.0 with namespaces: an XML declaration of version 1.0 in
 * UTF-8, elements and attributes with ASCII names, namespace declarations, text, the predefined
 * entity references and character references, CDATA sections, comments and processing
 * instructions (skipped), with line ends normalised as XML 1.0 says (in attribute values, white
 * space characters become spaces). Everything the JDK's parser refuses it refuses too. Anything
 * else it declines ({@link Declined}): a DOCTYPE, a name with other characters, a namespace
 * binding of the reserved prefixes, any fault of the document. The caller then reads the
 * document again with the JDK's parser, whose outcome, error and place included, is the
 * document's; so this reader never words an error a user sees.
 *
 * <p>It reports what the JDK's reader reports for the documents it reads, with two differences
 * the codecs do not see: comments and processing instructions are not reported, and a text may
 * come in other pieces. Its lines and columns count bytes of the line, as the JDK's count
 * characters.
 */
final class Utf8Parser extends Utf8Events {
    /**
     * A document this reader does not read: a fault of the document ({@link #fault}), or a
     * construct it leaves to the JDK's parser. Carries no stack: it is always caught.
     */
    static final class Declined extends RuntimeException {
        private static final long serialVersionUID = 1L;
        /** Whether the document is at fault (not well-formed XML), rather than beyond this reader. */
        final boolean fault;

        Declined(String what, boolean fault, Throwable cause) {
            super(what, cause, false, false);
            this.fault = fault;
        }
    }

    private static final int NAME_START = 1;
    private static final int NAME = 2;
    /** In text: a byte copied as it is (a character of its own, not markup, not a line end). */
    private static final int PLAIN = 4;
    /** In attribute values: a byte copied as it is. */
    private static final int PLAIN_VALUE = 8;
    private static final byte[] KINDS = new byte[256];
    /** The longest name the JDK's parser takes (jdk.xml.maxXMLNameLimit; 0: any): longer ones are left to it. */
    private static final int NAME_LIMIT = nameLimit();

    private static int nameLimit() {
        try {
            Object v = XmlInput.inputFactory().getProperty("jdk.xml.maxXMLNameLimit");
            return v == null ? 1000 : Integer.parseInt(v.toString().trim());
        } catch (RuntimeException e) { // a factory without the property: the JDK's default
            return 1000;
        }
    }

    static {
        for (int c = 0x20; c <= 0x7F; c++) {
            KINDS[c] = (byte) (PLAIN | PLAIN_VALUE);
        }
        KINDS['\t'] = PLAIN;
        for (int c : new int[] {'<', '&', ']', '\r'}) {
            KINDS[c] &= ~PLAIN;
        }
        for (int c : new int[] {'<', '&', '"', '\''}) {
            KINDS[c] &= ~PLAIN_VALUE;
        }
        for (int c = 'a'; c <= 'z'; c++) {
            KINDS[c] |= NAME_START | NAME;
            KINDS[c - 'a' + 'A'] |= NAME_START | NAME;
        }
        for (int c = '0'; c <= '9'; c++) {
            KINDS[c] |= NAME;
        }
        KINDS['_'] |= NAME_START | NAME;
        KINDS[':'] |= NAME_START | NAME;
        KINDS['-'] |= NAME;
        KINDS['.'] |= NAME;
    }

    private static int kind(int c) {
        return KINDS[c & 0xFF];
    }

    /**
     * The bytes made ready in the buffer before markup is read: a tag shorter than this is read
     * without meeting the buffer's end. (Were it met only now and then, in the midst of a tag, the
     * compiled reader would be dropped and compiled again each time.)
     */
    private static final int LOOKAHEAD = 1 << 10;
    /** The most names a document may use before this reader leaves it to the JDK's parser. */
    private static final int MAX_NAMES = 1 << 14;
    /** The most attributes on one element this reader reads (it compares them in pairs). */
    private static final int MAX_ATTRIBUTES = 64;

    private final InputStream in;
    private final String systemId;
    /**
     * The limits of {@link Limits.Scan}, applied as it counts (text runs from a '>' to the next
     * '<', attribute values, comments and instructions to their '>', "xmlns" in a tag): a
     * document it would refuse is declined, and the JDK's parser, reading it through the scan,
     * refuses it. Comments, instructions and CDATA sections with '<' or '>' inside, which the scan
     * counts otherwise, are declined.
     */
    private final long maxText;
    private final long maxAttribute;
    private final long maxNamespaces;
    /** The input offset after the last '>' of markup, where the scan's current text run starts. */
    private long textFrom;
    private byte[] b = new byte[1 << 16];
    private int pos;
    private int end;
    /** Bytes before {@link #mark} are kept by {@link #fill}; -1 keeps only those from {@link #pos}. */
    private int mark = -1;
    /**
     * The '<' of the current start tag, whose plain attribute values are read from the buffer
     * (kept by {@link #fill} from there) until the next event is read; -1 when there is none.
     */
    private int tagAt = -1;
    /** Where each attribute's value held in the buffer starts, counted from {@link #tagAt}. */
    private int[] attrFrom = new int[8];
    private boolean eof;
    /** Bytes of the input before {@code b[0]}. */
    private long offset;
    private int line = 1;
    /** The input offset of the current line's first byte. */
    private long lineStart;

    private Sym[] names = new Sym[256];
    private int nameCount;

    private boolean rootSeen;
    /** Whether the current START_ELEMENT was an empty-element tag, whose END_ELEMENT comes next. */
    private boolean emptyTag;
    /** Whether the current END_ELEMENT's scope is still to be left. */
    private boolean leave;

    /**
     * Reads the document in {@code in} (UTF-8; a byte order mark is skipped) as the document
     * {@code systemId}, within the limits of {@code limits} (which counts the document's size).
     */
    Utf8Parser(InputStream in, String systemId, Limits.Scan limits) {
        this.in = in;
        this.systemId = systemId;
        this.maxText = limits.maxText;
        this.maxAttribute = limits.maxAttribute;
        this.maxNamespaces = limits.maxNamespaces;
        if (need(3) && (b[0] & 0xFF) == 0xEF && (b[1] & 0xFF) == 0xBB && (b[2] & 0xFF) == 0xBF) {
            pos = 3;
        }
        if (need(6) && startsWith("<?xml") && (isSpace(b[pos + 5]) || b[pos + 5] == '?')) {
            declaration();
        }
    }

    // ---------------------------------------------------------------- input

    private static Declined fault(String what) {
        return new Declined(what, true, null);
    }

    private static Declined unhandled(String what) {
        return new Declined(what, false, null);
    }

    /** Reads more input, keeping the bytes from {@link #mark} (or {@link #pos}); false at its end. */
    private boolean fill() {
        if (eof) {
            return false;
        }
        int keep = Math.min(mark >= 0 ? mark : pos, tagAt >= 0 ? tagAt : pos);
        if (keep > 0) {
            System.arraycopy(b, keep, b, 0, end - keep);
            offset += keep;
            end -= keep;
            pos -= keep;
            if (mark >= 0) {
                mark -= keep;
            }
            if (tagAt >= 0) {
                tagAt -= keep;
            }
        }
        if (end == b.length) {
            b = Arrays.copyOf(b, 2 * b.length);
        }
        int n;
        try {
            n = in.read(b, end, b.length - end);
        } catch (IOException e) {
            throw new Declined("the input cannot be read", true, e);
        }
        if (n < 0) {
            eof = true;
            return false;
        }
        end += n;
        return true;
    }

    /** Whether {@code n} bytes from {@link #pos} are in the buffer (reading them when they are not). */
    private boolean need(int n) {
        while (end - pos < n) {
            if (!fill()) {
                return false;
            }
        }
        return true;
    }

    /** The byte at {@link #pos}, or -1 at the end of the input. */
    private int peek() {
        return pos < end || fill() ? b[pos] & 0xFF : -1;
    }

    /** The byte at {@link #pos}, consumed; the end of the input is a fault. */
    private int take() {
        if (pos == end && !fill()) {
            throw fault("the input ends inside markup");
        }
        return b[pos++] & 0xFF;
    }

    private void expect(int c) {
        if (take() != c) {
            throw fault("'" + (char) c + "' expected");
        }
    }

    private boolean startsWith(String s) {
        if (!need(s.length())) {
            return false;
        }
        for (int i = 0; i < s.length(); i++) {
            if (b[pos + i] != s.charAt(i)) {
                return false;
            }
        }
        return true;
    }

    /** At a '<' that starts markup: the text run before it is within the limit. */
    private void markupStart() {
        if (offset + pos - textFrom > maxText) {
            throw unhandled("a text past the limit maxTextLength");
        }
    }

    /** After the '>' that ends markup: a text run starts. */
    private void markupEnd() {
        textFrom = offset + pos;
    }

    /**
     * At the '>' that ends a comment, an instruction or a CDATA section that started at input
     * offset {@code from}: the scan counts it to the limit of texts.
     */
    private void otherEnd(long from) {
        if (offset + pos - from - 2 > maxText) {
            throw unhandled("markup past the limit maxTextLength");
        }
    }

    /** A line starts after the byte just consumed. */
    private void newLine() {
        line++;
        lineStart = offset + pos;
    }

    /**
     * Consumes a line end whose '\r' or '\n' is at {@link #pos}: "\r\n", '\r' or '\n' (one line end,
     * '\n' in the text).
     */
    private void lineEnd() {
        if (b[pos++] == '\r' && peek() == '\n') {
            pos++;
        }
        newLine();
    }

    /** Skips white space; returns whether there was any. */
    private boolean space() {
        boolean any = false;
        for (int c; (c = peek()) >= 0 && isSpace(c); any = true) {
            if (c == '\n' || c == '\r') {
                lineEnd();
            } else {
                pos++;
            }
        }
        return any;
    }

    /**
     * Consumes the character at {@link #pos}, a non-ASCII one, as strict UTF-8 and returns it; a
     * malformed sequence or a code point that is no XML character is a fault.
     */
    private int utf8() {
        int c = take();
        int n;
        int min;
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            min = 0x80;
            c &= 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            min = 0x800;
            c &= 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            min = 0x10000;
            c &= 0x07;
        } else {
            throw fault("bytes that are not UTF-8");
        }
        for (int i = 0; i < n; i++) {
            int d = take();
            if ((d & 0xC0) != 0x80) {
                throw fault("bytes that are not UTF-8");
            }
            c = c << 6 | d & 0x3F;
        }
        if (c < min || c > 0x10FFFF || c >= 0xD800 && c <= 0xDFFF || c == 0xFFFE || c == 0xFFFF) {
            throw fault("a character that is not UTF-8 or no XML character");
        }
        return c;
    }

    /** {@code to}, or a copy of its first {@code n} characters with room for {@code more} after them. */
    private static char[] grown(char[] to, int n, int more) {
        return n + more <= to.length ? to : Arrays.copyOf(to, Math.max(n + more, 2 * to.length));
    }

    // ---------------------------------------------------------------- names

    /** Reads a name (ASCII only: others are left to the JDK's parser) and returns its symbol. */
    private Sym name() {
        int c = peek();
        if (c < 0 || (kind(c) & NAME_START) == 0) {
            throw c >= 0x80 ? unhandled("a name that is not ASCII") : fault("a name expected");
        }
        mark = pos;
        int h = 0;
        while ((c = peek()) >= 0 && (kind(c) & NAME) != 0) {
            h = 31 * h + c;
            pos++;
        }
        if (c >= 0x80) {
            mark = -1;
            throw unhandled("a name that is not ASCII");
        }
        if (NAME_LIMIT > 0 && pos - mark > NAME_LIMIT) {
            mark = -1;
            throw unhandled("a name longer than the JDK's parser takes");
        }
        Sym s = symbol(mark, pos - mark, h);
        mark = -1;
        return s;
    }

    /**
     * Whether {@code name} stands in the buffer at {@code from}. (A loop: the JDK's intrinsic
     * costs more on names this short.)
     */
    private boolean equal(byte[] name, int from) {
        for (int i = 0; i < name.length; i++) {
            if (b[from + i] != name[i]) {
                return false;
            }
        }
        return true;
    }

    /** The symbol of the name in {@code b[from .. from + n)}, whose hash is {@code h}. */
    private Sym symbol(int from, int n, int h) {
        int m = names.length - 1;
        for (int i = h & m;; i = i + 1 & m) {
            Sym s = names[i];
            if (s == null) {
                break;
            }
            if (s.hash == h && s.bytes.length == n && equal(s.bytes, from)) {
                return s;
            }
        }
        if (++nameCount > MAX_NAMES) {
            throw unhandled("more names than this reader keeps");
        }
        if (2 * nameCount > names.length) {
            Sym[] old = names;
            names = new Sym[2 * old.length];
            for (Sym s : old) {
                if (s != null) {
                    int i = s.hash & names.length - 1;
                    while (names[i] != null) {
                        i = i + 1 & names.length - 1;
                    }
                    names[i] = s;
                }
            }
            m = names.length - 1;
        }
        Sym s = new Sym(Arrays.copyOfRange(b, from, from + n), h);
        int i = h & m;
        while (names[i] != null) {
            i = i + 1 & m;
        }
        names[i] = s;
        return s;
    }

    // ---------------------------------------------------------------- prolog and events

    /** The XML declaration at the start: version 1.0, UTF-8 or no encoding, standalone yes or no. */
    private void declaration() {
        pos += 5;
        if (!space()) {
            throw fault("white space expected in the XML declaration");
        }
        if (!pseudo("version")) {
            throw fault("the XML declaration has no version");
        }
        version = quoted();
        if (!version.equals("1.0")) {
            throw fault("XML version " + version);
        }
        boolean spaced = space();
        if (spaced && pseudo("encoding")) {
            if (!quoted().equalsIgnoreCase("UTF-8")) {
                throw unhandled("an encoding name other than UTF-8");
            }
            spaced = space();
        }
        if (spaced && pseudo("standalone")) {
            String s = quoted();
            if (!s.equals("yes") && !s.equals("no")) {
                throw fault("standalone is yes or no");
            }
            standalone = s.equals("yes");
            standaloneSet = true;
            space();
        }
        expect('?');
        otherEnd(0);
        expect('>');
        markupEnd();
    }

    /** Whether the pseudo-attribute {@code name} follows (then consumed up to its value's quote). */
    private boolean pseudo(String name) {
        if (!startsWith(name)) {
            return false;
        }
        pos += name.length();
        space();
        expect('=');
        space();
        return true;
    }

    /** A quoted value of the XML declaration: ASCII letters, digits, '.', '_' and '-'. */
    private String quoted() {
        int q = take();
        if (q != '"' && q != '\'') {
            throw fault("a quoted value expected");
        }
        StringBuilder v = new StringBuilder();
        for (int c; (c = take()) != q;) {
            if ((kind(c) & NAME) == 0 || c == ':') {
                throw fault("a character not allowed in the XML declaration");
            }
            v.append((char) c);
        }
        return v.toString();
    }

    @Override
    public int next() {
        if (emptyTag) {
            emptyTag = false;
            leave = true;
            return event = END_ELEMENT;
        }
        if (leave) {
            leave = false;
            bound = openBindings[--depth];
        }
        if (event == END_DOCUMENT) {
            throw new NoSuchElementException("the document has ended");
        }
        tagAt = -1; // the last start tag's values are no longer asked for
        if (depth == 0) {
            return event = outside();
        }
        for (;;) {
            int c = peek();
            if (c < 0) {
                throw fault("the input ends inside element '" + open[depth - 1].qname + "'");
            }
            if (c != '<') {
                text();
                return event = CHARACTERS;
            }
            markupStart();
            if (!need(LOOKAHEAD) && end - pos < 2) {
                throw fault("the input ends inside markup");
            }
            int d = b[pos + 1];
            if (d == '/') {
                endTag();
                leave = true;
                return event = END_ELEMENT;
            } else if (d == '!') {
                if (startsWith("<![CDATA[")) {
                    cdata(offset + pos);
                    return event = CHARACTERS;
                }
                comment();
            } else if (d == '?') {
                instruction();
            } else {
                startTag();
                return event = START_ELEMENT;
            }
        }
    }

    /**
     * The next start tag, end tag or end of the document, as {@link #next} reaches it, passing
     * over white space (not made into text), comments and instructions; a text that is not white
     * space is declined as a fault.
     */
    int nextTagOrEnd() {
        for (;;) {
            if (depth - (leave || emptyTag ? 1 : 0) > 0) {
                space();
            }
            int e = next();
            if (e != CHARACTERS) {
                return e;
            }
            if (!isWhiteSpace()) {
                throw fault("text where a tag is expected");
            }
        }
    }

    /** The next event outside the document element: white space, comments and instructions are passed over. */
    private int outside() {
        for (;;) {
            space();
            int c = peek();
            if (c < 0) {
                if (!rootSeen) {
                    throw fault("the document has no element");
                }
                return END_DOCUMENT;
            }
            if (c != '<' || !need(LOOKAHEAD) && end - pos < 2) {
                throw fault("content outside the document element");
            }
            markupStart();
            int d = b[pos + 1];
            if (d == '!') {
                if (!startsWith("<!--")) {
                    throw fault("a DOCTYPE or other declaration");
                }
                comment();
            } else if (d == '?') {
                instruction();
            } else if (rootSeen || d == '/') {
                throw fault("markup after the document element");
            } else {
                rootSeen = true;
                startTag();
                return START_ELEMENT;
            }
        }
    }

    /**
     * Checks the character at {@link #pos} of a comment, an instruction or a CDATA section, and
     * consumes it; '<' and '>' are declined (the scan counts them as markup).
     */
    private void markupChar() {
        int c = b[pos];
        if (c == '<' || c == '>') {
            throw unhandled("'<' or '>' inside a comment, an instruction or a CDATA section");
        } else if (c >= 0x20) {
            pos++;
        } else if (c < 0) {
            utf8();
        } else if (c == '\n' || c == '\r') {
            lineEnd();
        } else if (c == '\t') {
            pos++;
        } else {
            throw fault("a character that is no XML character");
        }
    }

    /** Passes over a comment, from its "<!--": "--" may appear only at its end. */
    private void comment() {
        if (!startsWith("<!--")) {
            throw fault("a declaration inside the document element");
        }
        long from = offset + pos;
        pos += 4;
        for (;;) {
            if (peek() < 0) {
                throw fault("the input ends inside a comment");
            }
            if (b[pos] == '-' && need(2) && b[pos + 1] == '-') {
                pos += 2;
                otherEnd(from);
                expect('>');
                markupEnd();
                return;
            }
            markupChar();
        }
    }

    /** Passes over a processing instruction, from its "<?". */
    private void instruction() {
        long from = offset + pos;
        pos += 2;
        Sym target = name();
        if (target.qname.equalsIgnoreCase("xml")) {
            throw fault("an instruction named xml");
        }
        if (target.qname.indexOf(':') >= 0) {
            throw unhandled("an instruction name with a colon");
        }
        if (!space() && !startsWith("?>")) {
            throw fault("white space expected after the instruction's name");
        }
        while (!startsWith("?>")) {
            if (peek() < 0) {
                throw fault("the input ends inside an instruction");
            }
            markupChar();
        }
        pos++;
        otherEnd(from);
        pos++;
        markupEnd();
    }

    /** The characters of the CDATA section at {@link #pos}, which starts at input offset {@code from}, as the text. */
    private void cdata(long from) {
        pos += 9;
        int n = 0;
        for (;;) {
            if (peek() < 0) {
                throw fault("the input ends inside a CDATA section");
            }
            int c = b[pos];
            if (c == ']' && startsWith("]]>")) {
                pos += 2;
                otherEnd(from);
                pos++;
                markupEnd();
                textLength = n;
                return;
            }
            text = grown(text, n, 2);
            if (c == '\r' || c == '\n') {
                lineEnd();
                text[n++] = '\n';
            } else if (c < 0) {
                n = append(text, n, utf8());
            } else {
                markupChar();
                text[n++] = (char) c;
            }
        }
    }

    private static int append(char[] to, int n, int cp) {
        if (cp < 0x10000) {
            to[n++] = (char) cp;
        } else {
            to[n++] = Character.highSurrogate(cp);
            to[n++] = Character.lowSurrogate(cp);
        }
        return n;
    }

    /** Text up to the next markup, into {@link #text}: references replaced, line ends normalised. */
    private void text() {
        char[] t = text;
        int n = 0;
        for (;;) {
            // the plain bytes of the buffer, copied as they are
            int p = pos;
            final int e = end;
            final byte[] bb = b;
            if (t.length - n < e - p) {
                t = Arrays.copyOf(t, Math.max(n + e - p, 2 * t.length));
            }
            int c = 0;
            while (p < e && (kind(c = bb[p]) & PLAIN) != 0) {
                t[n++] = (char) c;
                p++;
            }
            pos = p;
            if (p == e) {
                markupStart(); // a text's characters are kept only up to the limit
                if (!fill()) {
                    break;
                }
                continue;
            }
            if (c == '<') {
                break;
            }
            t = grown(t, n, 2);
            if (c == '\n' || c == '\r') {
                lineEnd();
                t[n++] = '\n';
            } else if (c == '&') {
                n = reference(t, n);
            } else if (c == ']') {
                if (startsWith("]]>")) {
                    throw fault("']]>' in text");
                }
                pos++;
                t[n++] = ']';
            } else if (c < 0) {
                n = append(t, n, utf8());
            } else {
                throw fault("a character that is no XML character");
            }
        }
        text = t;
        textLength = n;
    }

    /** Replaces the reference at {@link #pos} ('&'), appending its character(s) to {@code to}; returns the new length. */
    private int reference(char[] to, int n) {
        pos++;
        int c = take();
        if (c == '#') {
            int radix = 10;
            if (peek() == 'x') {
                radix = 16;
                pos++;
            }
            int v = 0;
            int digits = 0;
            for (; (c = take()) != ';'; digits++) {
                int d = Character.digit(c, radix);
                if (d < 0 || c >= 0x80) {
                    throw fault("a malformed character reference");
                }
                v = v * radix + d;
                if (v > 0x10FFFF) {
                    throw fault("a character reference past U+10FFFF");
                }
            }
            if (digits == 0 || !(v == 0x9 || v == 0xA || v == 0xD || v >= 0x20 && v <= 0xD7FF
                    || v >= 0xE000 && v <= 0xFFFD || v >= 0x10000)) {
                throw fault("a character reference to no XML character");
            }
            return append(to, n, v);
        }
        pos--;
        char r;
        if (startsWith("lt;")) {
            r = '<';
        } else if (startsWith("gt;")) {
            r = '>';
        } else if (startsWith("amp;")) {
            r = '&';
        } else if (startsWith("apos;")) {
            r = '\'';
        } else if (startsWith("quot;")) {
            r = '"';
        } else {
            throw fault("a reference to an entity that is not predefined");
        }
        pos += r == '<' || r == '>' ? 3 : r == '&' ? 4 : 5;
        to[n] = r;
        return n + 1;
    }

    /**
     * An attribute value from after its opening quote {@code q} to after its closing one,
     * normalised; null for one of plain bytes only, which stands as written before the closing
     * quote, {@link #plainLength} bytes.
     */
    private String value(int q) {
        mark = pos;
        long from = offset + pos;
        for (int c; (c = peek()) >= 0 && (kind(c) & PLAIN_VALUE) != 0;) {
            if (++pos - mark > maxAttribute) {
                throw unhandled("an attribute value past the limit maxAttributeLength");
            }
        }
        if (peek() == q) {
            plainLength = pos - mark;
            mark = -1;
            pos++;
            return null;
        }
        char[] t = grown(text, 0, pos - mark);
        int n = 0;
        for (int i = mark; i < pos; i++) {
            t[n++] = (char) b[i];
        }
        mark = -1;
        for (;;) {
            int c = peek();
            if (c < 0) {
                throw fault("the input ends inside an attribute value");
            }
            if (offset + pos - from > maxAttribute) {
                throw unhandled("an attribute value past the limit maxAttributeLength");
            }
            if (c == q) {
                break;
            }
            t = grown(t, n, 2);
            if ((kind(c) & PLAIN_VALUE) != 0) {
                pos++;
                t[n++] = (char) c;
            } else if (c == '\n' || c == '\r') {
                lineEnd();
                t[n++] = ' ';
            } else if (c == '\t') {
                pos++;
                t[n++] = ' ';
            } else if (c == '&') {
                n = reference(t, n);
            } else if (c == '"' || c == '\'') {
                pos++;
                t[n++] = (char) c;
            } else if (c >= 0x80) {
                n = append(t, n, utf8());
            } else {
                throw fault(c == '<' ? "'<' in an attribute value" : "a character that is no XML character");
            }
        }
        pos++;
        text = t;
        return new String(t, 0, n);
    }

    /** The length of the last plain value {@link #value} read. */
    private int plainLength;

    /** A start tag from its '<': its name, attributes and namespace declarations, resolved. */
    private void startTag() {
        tagAt = pos;
        pos++;
        Sym el = name();
        if (depth == open.length) {
            open = Arrays.copyOf(open, 2 * depth);
            openNs = Arrays.copyOf(openNs, 2 * depth);
            openBindings = Arrays.copyOf(openBindings, 2 * depth + 1);
        }
        openBindings[depth] = bound;
        attrCount = 0;
        int xmlns = el.xmlns;
        for (;;) {
            boolean spaced = space();
            int c = peek();
            if (c == '>') {
                pos++;
                break;
            }
            if (c == '/') {
                pos++;
                expect('>');
                emptyTag = true;
                break;
            }
            if (!spaced) {
                throw fault("white space expected between attributes");
            }
            Sym a = name();
            if ((xmlns += a.xmlns) > maxNamespaces) {
                throw unhandled("more namespace declarations than the limit maxNamespaceDeclarations");
            }
            space();
            expect('=');
            space();
            int q = take();
            if (q != '"' && q != '\'') {
                throw fault("a quoted attribute value expected");
            }
            String v = value(q);
            int held = v == null ? plainLength : -1;
            if (a.qname.equals("xmlns") || a.prefix.equals("xmlns")) {
                v = v != null ? v : new String(b, pos - 1 - held, held, StandardCharsets.ISO_8859_1);
                if (a.qname.equals("xmlns")) {
                    bind(a, "", v);
                } else if (v.isEmpty() || !a.qualified) {
                    throw fault("a prefix bound to no namespace");
                } else {
                    bind(a, a.local, v);
                }
            } else {
                if (attrCount == attr.length) {
                    attr = Arrays.copyOf(attr, 2 * attrCount);
                    attrValue = Arrays.copyOf(attrValue, 2 * attrCount);
                    attrNs = Arrays.copyOf(attrNs, 2 * attrCount);
                    attrLength = Arrays.copyOf(attrLength, 2 * attrCount);
                    attrFrom = Arrays.copyOf(attrFrom, 2 * attrCount);
                }
                unique(a);
                attr[attrCount] = a;
                attrFrom[attrCount] = pos - 1 - held - tagAt;
                attrLength[attrCount] = held;
                attrValue[attrCount++] = v;
            }
        }
        markupEnd();
        open[depth] = el;
        openNs[depth] = elementNs(el);
        for (int i = 0; i < attrCount; i++) {
            Sym a = attr[i];
            attrNs[i] = a.prefix.isEmpty() && a.qualified ? null : namespaceOf(a); // ":a" is left to the JDK
            for (int j = 0; j < i && attrNs[i] != null; j++) {
                if (attr[j].local.equals(a.local) && attrNs[i].equals(attrNs[j])) {
                    throw fault("an attribute given twice in one namespace");
                }
            }
        }
        depth++;
    }

    /** Refuses an attribute written twice on the current tag. */
    private void unique(Sym a) {
        if (attrCount + (bound - openBindings[depth]) >= MAX_ATTRIBUTES) {
            throw unhandled("more attributes than this reader compares");
        }
        for (int i = 0; i < attrCount; i++) {
            if (attr[i] == a) {
                throw fault("an attribute given twice");
            }
        }
    }

    /** Adds the binding of {@code prefix} ("" for the default namespace) declared by the attribute {@code a}. */
    private void bind(Sym a, String prefix, String uri) {
        if (prefix.equals("xml") || prefix.equals("xmlns") || uri.equals(XMLConstants.XML_NS_URI)
                || uri.equals(XMLConstants.XMLNS_ATTRIBUTE_NS_URI)) {
            throw unhandled("a binding of a reserved prefix or namespace");
        }
        for (int i = openBindings[depth]; i < bound; i++) {
            if (boundPrefix[i].equals(prefix)) {
                throw fault("a namespace declared twice on one element");
            }
        }
        unique(a); // counted with the attributes
        if (bound == boundPrefix.length) {
            boundPrefix = Arrays.copyOf(boundPrefix, 2 * bound);
            boundUri = Arrays.copyOf(boundUri, 2 * bound);
        }
        boundPrefix[bound] = prefix;
        boundUri[bound++] = uri.intern();
    }

    /** The namespace of an element's name: its prefix's, or the default namespace; null for none. */
    private String elementNs(Sym el) {
        if (!el.qualified || el.prefix.equals("xml") || el.prefix.equals("xmlns")) {
            throw unhandled("an element name this reader leaves to the JDK's parser");
        }
        String ns = lookup(el.prefix);
        if (ns == null && !el.prefix.isEmpty()) {
            throw fault("an element prefix bound to no namespace");
        }
        return ns == null || ns.isEmpty() ? null : ns;
    }

    /** The namespace of a prefixed attribute's name. */
    private String namespaceOf(Sym a) {
        if (!a.qualified) {
            throw unhandled("an attribute name this reader leaves to the JDK's parser");
        }
        if (a.prefix.equals("xml")) {
            return XMLConstants.XML_NS_URI;
        }
        String ns = lookup(a.prefix);
        if (ns == null || ns.isEmpty()) {
            throw fault("an attribute prefix bound to no namespace");
        }
        return ns;
    }

    /** An end tag from its "</": the name of the element it closes, white space, '>'. */
    private void endTag() {
        pos += 2;
        byte[] name = open[depth - 1].bytes;
        if (!need(name.length + 1) || !equal(name, pos) || (kind(b[pos + name.length]) & NAME) != 0
                || b[pos + name.length] < 0) {
            throw fault("an end tag that does not match its start tag");
        }
        pos += name.length;
        space();
        expect('>');
        markupEnd();
        if (open[depth - 1].xmlns > maxNamespaces) {
            throw unhandled("more namespace declarations than the limit maxNamespaceDeclarations");
        }
    }

    @Override
    byte[] heldBytes() {
        return b;
    }

    @Override
    int heldFrom(int i) {
        return tagAt + attrFrom[i];
    }

    /** The place the reader stands at: after the current event. */
    private final Location here = new Location() {
        @Override
        public int getLineNumber() {
            return line;
        }

        @Override
        public int getColumnNumber() {
            return (int) Math.min(Integer.MAX_VALUE, offset + pos - lineStart + 1);
        }

        @Override
        public int getCharacterOffset() {
            return (int) Math.min(Integer.MAX_VALUE, offset + pos);
        }

        @Override
        public String getPublicId() {
            return null;
        }

        @Override
        public String getSystemId() {
            return systemId;
        }
    };

    @Override
    public Location getLocation() {
        return here;
    }
}
