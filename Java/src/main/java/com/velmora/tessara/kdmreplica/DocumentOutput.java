package com.velmora.tessara.kdmreplica;

import java.io.IOException;
import java.io.OutputStream;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.HashMap;
import java.util.Map;

/**
 * The UTF-8 output of {@link DocumentWriter}: markup and texts straight into a byte buffer, handed
 * to a stream when full (or kept whole for a document's text), each element's tags encoded once.
 * Indented as {@link XmlOutput} indents: an element on a line of its own, two spaces a level, its
 * end tag on a line of its own only when it has child elements; an element without content is
 * written with its end tag. A text escapes {@code & < >} and a carriage return, an attribute's
 * value also {@code "}, tab and line breaks, so that every value reads back as it was written.
 * An unpaired surrogate, which UTF-8 cannot carry, is refused.
 */
final class DocumentOutput {
    private static final byte[] DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>".getBytes(StandardCharsets.US_ASCII);

    private final OutputStream stream;
    private byte[] buf;
    private int n;
    private int depth;
    /** Whether the element open at each depth has child elements (bit per depth, up to 64). */
    private long hasChildren;
    /** Whether a start tag waits for its {@code >}. */
    private boolean open;
    /** Each name's start tag ("<p:local"), end tag ("</p:local>") and attribute start (' p:local="'), by its prefixed name. */
    private final Map<String, byte[][]> tags = new HashMap<>();
    /** The tags of the element open at each depth. */
    private byte[][][] openTags = new byte[16][][];

    /** An output into a stream (flushed, not closed, by {@link #finish}), or into a text when {@code stream} is null. */
    DocumentOutput(OutputStream stream) {
        this.stream = stream;
        this.buf = new byte[1 << 16];
    }

    void startDocument() {
        bytes(DECLARATION);
    }

    /** The tags of an element name with its prefix ("" none), encoded once. */
    byte[][] tags(String prefix, String local) {
        String name = prefix.isEmpty() ? local : prefix + ":" + local;
        return tags.computeIfAbsent(name, k -> new byte[][] {("<" + k).getBytes(StandardCharsets.UTF_8),
            ("</" + k + ">").getBytes(StandardCharsets.UTF_8), (" " + k + "=\"").getBytes(StandardCharsets.UTF_8)});
    }

    /** Opens an element of the tags {@link #tags} gave; namespaces and attributes may follow. */
    void start(byte[][] tags) {
        if (depth > 0) {
            hasChildren |= 1L << Math.min(depth, 63);
        }
        newline(depth);
        bytes(tags[0]);
        open = true;
        if (depth == openTags.length) {
            openTags = Arrays.copyOf(openTags, depth * 2);
        }
        openTags[depth++] = tags;
        hasChildren &= ~(1L << Math.min(depth, 63));
    }

    /** A namespace declaration on the element just opened (prefix "" for the default namespace). */
    void namespace(String prefix, String ns) {
        attr(attribute(prefix.isEmpty() ? "" : "xmlns", prefix.isEmpty() ? "xmlns" : prefix), ns);
    }

    /** The start of an attribute (' p:local="'), encoded once. */
    byte[] attribute(String prefix, String local) {
        return tags(prefix, local)[2];
    }

    /** An attribute of the element just opened, its start from {@link #attribute}. */
    void attr(byte[] start, String value) {
        bytes(start);
        escaped(value, true);
        ensure(1);
        buf[n++] = '"';
    }

    void text(String s) {
        close();
        escaped(s, false);
    }

    void end() {
        depth--;
        if ((hasChildren & (1L << Math.min(depth + 1, 63))) != 0) {
            newline(depth);
        }
        close();
        bytes(openTags[depth][1]);
    }

    /** Ends the document: its text, or null when it went to a stream (flushed, not closed). */
    String finish() {
        close();
        ensure(1);
        buf[n++] = '\n';
        if (stream == null) {
            return new String(buf, 0, n, StandardCharsets.UTF_8);
        }
        try {
            drain();
            stream.flush();
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        return null;
    }

    private void close() {
        if (open) {
            ensure(1);
            buf[n++] = '>';
            open = false;
        }
    }

    /** A line break and the indentation of the deepest levels most documents have. */
    private static final byte[] NEWLINE = ("\n" + " ".repeat(64)).getBytes(StandardCharsets.US_ASCII);

    private void newline(int level) {
        close();
        int length = 1 + 2 * level;
        ensure(length);
        if (length <= NEWLINE.length) {
            System.arraycopy(NEWLINE, 0, buf, n, length);
        } else {
            buf[n] = '\n';
            Arrays.fill(buf, n + 1, n + length, (byte) ' ');
        }
        n += length;
    }

    private void bytes(byte[] b) {
        ensure(b.length);
        System.arraycopy(b, 0, buf, n, b.length);
        n += b.length;
    }

    /** Room for {@code more} bytes: the buffer handed to the stream, or grown for a text. */
    private void ensure(int more) {
        if (n + more <= buf.length) {
            return;
        }
        if (stream != null && more <= buf.length) {
            try {
                drain();
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
        } else {
            buf = Arrays.copyOf(buf, Math.max(buf.length * 2, n + more));
        }
    }

    private void drain() throws IOException {
        stream.write(buf, 0, n);
        n = 0;
    }

    /** A text or an attribute's value, escaped; ASCII that needs none copied in one pass. */
    private void escaped(String s, boolean attribute) {
        int len = s.length();
        ensure(len);
        int i = 0;
        for (; i < len; i++) { // the common case: ASCII that needs no escape
            char c = s.charAt(i);
            if (c >= 0x80 || c < ' ' || c == '&' || c == '<' || c == '>' || c == '"') {
                break;
            }
            buf[n + i] = (byte) c;
        }
        n += i;
        for (; i < len; i++) {
            char c = s.charAt(i);
            switch (c) {
                case '&': entity("&amp;"); break;
                case '<': entity("&lt;"); break;
                case '>': entity("&gt;"); break;
                case '"': if (attribute) entity("&quot;"); else put(s, i, c); break;
                case '\r': entity("&#13;"); break;
                case '\n': if (attribute) entity("&#10;"); else put(s, i, c); break;
                case '\t': if (attribute) entity("&#9;"); else put(s, i, c); break;
                default:
                    if (Character.isHighSurrogate(c) && i + 1 < len && Character.isLowSurrogate(s.charAt(i + 1))) {
                        codePoint(Character.toCodePoint(c, s.charAt(++i)));
                    } else {
                        put(s, i, c);
                    }
            }
        }
    }

    private void entity(String e) {
        ensure(e.length());
        for (int k = 0; k < e.length(); k++) {
            buf[n++] = (byte) e.charAt(k);
        }
    }

    /** One character that is no half of a surrogate pair at {@code i} of {@code s}. */
    private void put(String s, int i, char c) {
        ensure(3);
        if (c < 0x80) {
            buf[n++] = (byte) c;
        } else if (c < 0x800) {
            buf[n++] = (byte) (0xC0 | c >> 6);
            buf[n++] = (byte) (0x80 | c & 0x3F);
        } else if (Character.isSurrogate(c)) {
            throw new IllegalArgumentException(String.format("the text '%s' has an unpaired surrogate (U+%04X) at %d,"
                    + " which a document in UTF-8 cannot carry", XmlNames.clip(s), (int) c, i));
        } else {
            buf[n++] = (byte) (0xE0 | c >> 12);
            buf[n++] = (byte) (0x80 | c >> 6 & 0x3F);
            buf[n++] = (byte) (0x80 | c & 0x3F);
        }
    }

    private void codePoint(int cp) {
        ensure(4);
        buf[n++] = (byte) (0xF0 | cp >> 18);
        buf[n++] = (byte) (0x80 | cp >> 12 & 0x3F);
        buf[n++] = (byte) (0x80 | cp >> 6 & 0x3F);
        buf[n++] = (byte) (0x80 | cp & 0x3F);
    }
}
