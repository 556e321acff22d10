package com.velmora.tessara.kdmreplica;

import java.io.IOException;
import java.io.InputStream;
import java.io.Reader;
import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.CharsetDecoder;
import java.nio.charset.CoderResult;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.util.Objects;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * A file's characters in UTF-8, decoded strictly; its bytes are shown to a document {@link
 * Limits.Scan} as they are read. The parser reads characters, so it does not decode again. Files
 * in other encodings keep the byte path ({@link Limits#scanned(InputStream, Limits.Scan)});
 * {@link #open} tells them apart.
 *
 * <p>Refused as malformed, naming the byte offset: overlong forms, surrogates, code points past
 * U+10FFFF, stray or missing continuation bytes (as the JDK's decoder judges them), and a sequence
 * cut off by the end of the input.
 */
final class Utf8Reader extends Reader {
    /** The most bytes looked at for a document's encoding declaration. */
    private static final int HEAD = 512;
    private static final Pattern ENCODING = Pattern.compile("\\sencoding\\s*=\\s*([\"'])([^\"']*)\\1");

    private final InputStream in;
    private final Limits.Scan scan;
    private final byte[] buf = new byte[1 << 16];
    private final ByteBuffer bytes = ByteBuffer.wrap(buf);
    /** The JDK's strict decoder, whose ASCII runs are copied in bulk. */
    private final CharsetDecoder decoder = StandardCharsets.UTF_8.newDecoder()
            .onMalformedInput(CodingErrorAction.REPORT).onUnmappableCharacter(CodingErrorAction.REPORT);
    private int pos;
    private int end;
    /** Bytes of the input before {@code buf[0]}. */
    private long offset;
    private boolean eof;
    /** The byte of the input at which this reader ends (Long.MAX_VALUE: the input's end). */
    private long limit = Long.MAX_VALUE;
    /** The low surrogate of a character whose high one ended the previous read, or 0. */
    private char pendingLow;
    /** A malformed sequence met after characters the last read returned: the next read throws it. */
    private XmlInput.Refused pendingFault;

    private Utf8Reader(InputStream in, Limits.Scan scan) {
        this.in = in;
        this.scan = scan;
    }

    /**
     * A reader of {@code in} when its document is in UTF-8 (a UTF-8 byte order mark, an encoding
     * declaration naming UTF-8, or neither declaration nor another byte order mark), past the byte
     * order mark; otherwise null, with {@code in} where it was. {@code in} must support mark.
     */
    static Utf8Reader open(InputStream in, Limits.Scan scan) throws IOException {
        if (!isUtf8(in)) {
            return null;
        }
        Utf8Reader r = new Utf8Reader(in, scan);
        in.mark(3);
        boolean bom = in.read() == 0xEF && in.read() == 0xBB && in.read() == 0xBF;
        in.reset();
        if (bom) {
            r.fill();
            r.pos = 3;
        }
        return r;
    }

    /**
     * Whether the document in {@code in} is in UTF-8 (a UTF-8 byte order mark, an encoding
     * declaration naming UTF-8, or neither declaration nor another byte order mark); {@code in},
     * which must support mark, is left where it was.
     */
    static boolean isUtf8(InputStream in) throws IOException {
        in.mark(HEAD);
        byte[] head = in.readNBytes(HEAD);
        in.reset();
        int n = head.length;
        int bom = n >= 3 && (head[0] & 0xFF) == 0xEF && (head[1] & 0xFF) == 0xBB && (head[2] & 0xFF) == 0xBF ? 3 : 0;
        if (Limits.Units.of(head).width() != 1) {
            return false; // UTF-16 or UTF-32, with or without a byte order mark
        }
        String text = new String(head, bom, n - bom, StandardCharsets.ISO_8859_1);
        if (text.startsWith("<?xml")) {
            int close = text.indexOf("?>");
            if (close < 0) {
                return false; // a declaration this long is left to the parser to judge
            }
            Matcher m = ENCODING.matcher(text.substring(0, close));
            return !m.find() || m.group(2).equalsIgnoreCase("UTF-8") || m.group(2).equalsIgnoreCase("UTF8");
        }
        return bom > 0 || n == 0 || (head[0] & 0xFF) != 0x4C; // 0x4C: '<' in EBCDIC
    }

    /**
     * A reader of UTF-8 bytes from where {@code in} stands, which is byte {@code at} of its input
     * and the start of a character: nothing is looked for there (no byte order mark, no declaration).
     */
    static Utf8Reader from(InputStream in, long at, Limits.Scan scan) {
        Utf8Reader r = new Utf8Reader(in, scan);
        r.offset = at;
        return r;
    }

    /**
     * Ends this reader before byte {@code end} of its input, which must start a character; a
     * limit of Long.MAX_VALUE lifts it, and the input is read on.
     */
    void endAt(long end) {
        limit = end;
    }

    /** Moves the bytes not yet decoded to the front and reads more; false at the end of the input. */
    private boolean fill() throws IOException {
        if (eof) {
            return false;
        }
        int keep = end - pos;
        System.arraycopy(buf, pos, buf, 0, keep);
        offset += pos;
        pos = 0;
        end = keep;
        int n = (int) Math.min(buf.length - end, limit - offset - end);
        if (n <= 0) {
            return false; // at the limit: what follows is read once it is lifted
        }
        n = in.read(buf, end, n);
        if (n < 0) {
            eof = true;
            return false;
        }
        scan.grow(n);
        scan.step(buf, end, n);
        end += n;
        return true;
    }

    @Override
    public int read(char[] c, int off, int len) throws IOException {
        Objects.checkFromIndexSize(off, len, c.length);
        if (pendingFault != null) {
            throw pendingFault;
        }
        if (len == 0) {
            return 0;
        }
        if (pendingLow != 0) {
            c[off] = pendingLow;
            pendingLow = 0;
            return 1;
        }
        CharBuffer out = CharBuffer.wrap(c, off, len);
        for (;;) {
            bytes.limit(end).position(pos);
            CoderResult r = decoder.decode(bytes, out, false);
            pos = bytes.position();
            if (r.isError()) {
                pendingFault = malformed(pos, r.length(), "are not UTF-8");
                break;
            }
            if (r.isOverflow() || out.position() > off) {
                break;
            }
            if (!fill()) { // nothing decoded yet, and the input is at its end
                if (pos < end) {
                    pendingFault = malformed(pos, end - pos, "are a character cut off by the end of the input");
                }
                break;
            }
        }
        int n = out.position() - off;
        if (n == 0 && pendingFault == null && pos < end) {
            // room for one character, and the next needs two: hand out the high surrogate first
            CharBuffer pair = CharBuffer.allocate(2);
            bytes.limit(end).position(pos);
            decoder.decode(bytes, pair, false);
            pos = bytes.position();
            c[off] = pair.get(0);
            pendingLow = pair.get(1);
            return 1;
        }
        if (n == 0) {
            if (pendingFault != null) {
                throw pendingFault;
            }
            return -1;
        }
        return n;
    }

    /** The refusal of {@code length} bytes from {@code at}, quoting them. */
    private XmlInput.Refused malformed(int at, int length, String what) {
        StringBuilder bytes = new StringBuilder();
        for (int i = at; i < at + length && i < end; i++) {
            bytes.append(String.format(" %02X", buf[i] & 0xFF));
        }
        return new XmlInput.Refused("the input is not well-formed UTF-8: the bytes" + bytes + " at byte offset "
                + (offset + at) + " " + what + " (the document is read as UTF-8: it declares no other encoding)");
    }

    @Override
    public void close() throws IOException {
        in.close();
    }
}
