package com.velmora.tessara.kdmreplica;

import java.io.IOException;
import java.io.InputStream;
import java.io.Reader;
import java.nio.charset.StandardCharsets;
import java.util.Objects;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * A file's characters in UTF-8, decoded strictly and shown to a document {@link Limits.Scan} in the
 * same pass: the parser reads characters, so it neither decodes again nor do the bytes pass a
 * second filter. Files in other encodings keep the byte path ({@link Limits#scanned(InputStream,
 * Limits.Scan)}); {@link #open} tells them apart.
 *
 * <p>Refused as malformed, naming the byte offset: overlong forms, surrogates, code points past
 * U+10FFFF, stray or missing continuation bytes, and a sequence cut off by the end of the input.
 */
final class Utf8Reader extends Reader {
    /** The most bytes looked at for a document's encoding declaration. */
    private static final int HEAD = 512;
    private static final Pattern ENCODING = Pattern.compile("\\sencoding\\s*=\\s*([\"'])([^\"']*)\\1");

    private final InputStream in;
    private final Limits.Scan scan;
    private final byte[] buf = new byte[1 << 16];
    private int pos;
    private int end;
    /** Bytes of the input before {@code buf[0]}. */
    private long offset;
    private boolean eof;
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
        in.mark(HEAD);
        byte[] head = in.readNBytes(HEAD);
        in.reset();
        int n = head.length;
        int bom = n >= 3 && (head[0] & 0xFF) == 0xEF && (head[1] & 0xFF) == 0xBB && (head[2] & 0xFF) == 0xBF ? 3 : 0;
        if (bom == 0 && n >= 2 && (head[0] == 0 || head[1] == 0 || (head[0] & 0xFF) >= 0xFE)) {
            return null; // UTF-16 or UTF-32, with or without a byte order mark
        }
        String text = new String(head, bom, n - bom, StandardCharsets.ISO_8859_1);
        if (text.startsWith("<?xml")) {
            int close = text.indexOf("?>");
            if (close < 0) {
                return null; // a declaration this long is left to the parser to judge
            }
            Matcher m = ENCODING.matcher(text.substring(0, close));
            if (m.find() && !m.group(2).equalsIgnoreCase("UTF-8") && !m.group(2).equalsIgnoreCase("UTF8")) {
                return null;
            }
        } else if (bom == 0 && n > 0 && (head[0] & 0xFF) == 0x4C) {
            return null; // '<' in EBCDIC
        }
        Utf8Reader r = new Utf8Reader(in, scan);
        if (bom > 0) {
            r.fill();
            r.pos = bom;
        }
        return r;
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
        int n = in.read(buf, end, buf.length - end);
        if (n < 0) {
            eof = true;
            return false;
        }
        scan.grow(n);
        end += n;
        return true;
    }

    @Override
    public int read(char[] c, int off, int len) throws IOException {
        Objects.checkFromIndexSize(off, len, c.length);
        if (pendingFault != null) {
            throw pendingFault;
        }
        int o = off;
        int limit = off + len;
        if (len > 0 && pendingLow != 0) {
            c[o++] = pendingLow;
            pendingLow = 0;
        }
        byte[] b = buf;
        while (o < limit) {
            if (pos == end && (o > off || !fill())) {
                break;
            }
            int p = pos;
            int stop = p + Math.min(limit - o, end - p);
            while (p < stop && b[p] >= 0) {
                c[o++] = (char) b[p++];
            }
            pos = p;
            if (p == stop) {
                continue;
            }
            int b0 = b[p] & 0xFF;
            int need = b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
            if (b0 < 0xC2 || b0 > 0xF4) {
                pendingFault = malformed(p, 1, "are not UTF-8");
                break;
            }
            if (end - p < need) {
                if (o > off) {
                    break; // the next read fills the buffer
                }
                if (!fill()) {
                    pendingFault = malformed(pos, end - pos, "are a character cut off by the end of the input");
                    break;
                }
                continue;
            }
            int b1 = b[p + 1] & 0xFF;
            int lo = b0 == 0xE0 ? 0xA0 : b0 == 0xF0 ? 0x90 : 0x80;
            int hi = b0 == 0xED ? 0x9F : b0 == 0xF4 ? 0x8F : 0xBF;
            if (b1 < lo || b1 > hi) {
                pendingFault = malformed(p, 2, "are not UTF-8");
                break;
            }
            int cp = b0 & (0x7F >> need);
            cp = cp << 6 | b1 & 0x3F;
            int k = 2;
            for (int bk; k < need && (bk = b[p + k] & 0xFF) >= 0x80 && bk <= 0xBF; k++) {
                cp = cp << 6 | bk & 0x3F;
            }
            if (k < need) {
                pendingFault = malformed(p, k + 1, "are not UTF-8");
                break;
            }
            pos = p + need;
            if (cp < 0x10000) {
                c[o++] = (char) cp;
            } else {
                c[o++] = Character.highSurrogate(cp);
                char low = Character.lowSurrogate(cp);
                if (o < limit) {
                    c[o++] = low;
                } else {
                    pendingLow = low;
                }
            }
        }
        if (o == off) {
            if (pendingFault != null) {
                throw pendingFault;
            }
            return len == 0 ? 0 : -1;
        }
        scan.step(c, off, o - off);
        return o - off;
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
