package com.velmora.tessara.kdmreplica;

import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.CharsetDecoder;
import java.nio.charset.CoderResult;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/**
 * Texts of a column as one UTF-8 buffer with offsets, the form in which texts cross to and from
 * native code: text {@code i} is {@code utf8[offsets[i] .. offsets[i + 1])}. Every text is exact
 * both ways: malformed UTF-8 is refused (never replaced), and a stored text that UTF-8 cannot carry
 * (an unpaired surrogate) is refused on the way out. NUL and supplementary characters cross as
 * they are.
 *
 * <p>This is the one place that turns such a buffer into stored texts and back: the column store
 * can copy the bytes straight in and out here.
 */
final class Utf8Columns {
    private Utf8Columns() {
    }

    /**
     * The text of {@code utf8[from .. to)}, or null when the bytes are not well-formed UTF-8
     * ({@link #malformedAt} then tells where). The caller checked the range.
     */
    static String decode(byte[] utf8, int from, int to) {
        String s = new String(utf8, from, to - from, StandardCharsets.UTF_8);
        // The JDK replaces each malformed sequence with U+FFFD: only a text holding one can be wrong.
        return s.indexOf('\uFFFD') < 0 || malformedAt(utf8, from, to) < 0 ? s : null;
    }

    /**
     * The number of characters (code points) of {@code utf8[from .. to)} when it is well-formed
     * UTF-8 (as the JDK's decoder judges it: no overlong form, no surrogate, nothing above
     * U+10FFFF), or -1. The caller checked the range; {@link #malformedAt} tells where a bad byte is.
     */
    static int codePoints(byte[] utf8, int from, int to) {
        int n = 0;
        for (int i = from; i < to; n++) {
            if (utf8[i] >= 0) { // a run of ASCII in a loop of its own: the usual text costs a few steps a byte
                int run = i;
                while (++i < to && utf8[i] >= 0) {
                    // ASCII
                }
                n += i - run - 1;
                continue;
            }
            int b = utf8[i] & 0xFF;
            int more = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : -1;
            if (more < 0 || i + more >= to) {
                return -1;
            }
            int second = utf8[i + 1] & 0xFF;
            int low = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
            int high = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
            if (second < low || second > high) {
                return -1;
            }
            for (int j = 2; j <= more; j++) {
                if ((utf8[i + j] & 0xC0) != 0x80) {
                    return -1;
                }
            }
            i += more + 1;
        }
        return n;
    }

    /**
     * Whether every piece {@code utf8[offsets[r] .. offsets[r + 1])}, r &lt; rows, is well-formed
     * UTF-8 (the offsets checked, never decreasing): all at once when their bytes together are and
     * each piece starts on a character. When false, the caller checks piece by piece (which also
     * tells whether the bad piece is one it writes at all).
     */
    static boolean allWellFormed(byte[] utf8, int[] offsets, int rows) {
        int end = offsets[rows];
        if (codePoints(utf8, offsets[0], end) < 0) {
            return false;
        }
        for (int r = 1; r < rows; r++) {
            int at = offsets[r];
            if (at < end && (utf8[at] & 0xC0) == 0x80) {
                return false;
            }
        }
        return true;
    }

    /** Whether an identifier to find given as bytes is well-formed UTF-8 (not null). */
    static boolean isIdentifier(byte[] utf8) {
        return utf8 != null && codePoints(utf8, 0, utf8.length) >= 0;
    }

    /**
     * The refusal of an identifier to find that {@link #isIdentifier} refused, naming where it was
     * looked for and the offset of its first bad byte (out of line: the lookups stay small to compile).
     */
    static IllegalArgumentException notIdentifier(byte[] utf8, String where) {
        return new IllegalArgumentException(where + ": an identifier to find is " + (utf8 == null ? "null"
                : "not well-formed UTF-8 (byte " + malformedAt(utf8, 0, utf8.length) + ")"));
    }

    /** The offset (from {@code from}) of the first byte of {@code utf8[from .. to)} that is not valid UTF-8, or -1. */
    static int malformedAt(byte[] utf8, int from, int to) {
        CharsetDecoder d = StandardCharsets.UTF_8.newDecoder().onMalformedInput(CodingErrorAction.REPORT)
                .onUnmappableCharacter(CodingErrorAction.REPORT);
        ByteBuffer in = ByteBuffer.wrap(utf8, from, to - from);
        CharBuffer out = CharBuffer.allocate(Math.max(16, to - from));
        CoderResult r = d.decode(in, out, true);
        if (r.isError()) {
            return in.position() - from;
        }
        return d.flush(out).isError() ? in.position() - from : -1;
    }

    /**
     * Writes the UTF-8 of {@code c[0 .. n)} into {@code out} (room for {@code 3 * n} bytes) and
     * returns its length; -1, for a text with a surrogate, which the caller encodes from its String.
     */
    static int encodeBmp(char[] c, int n, byte[] out) {
        int o = 0;
        for (int i = 0; i < n; i++) {
            char ch = c[i];
            if (ch < 0x80) {
                out[o++] = (byte) ch;
            } else if (ch < 0x800) {
                out[o++] = (byte) (0xC0 | ch >> 6);
                out[o++] = (byte) (0x80 | ch & 0x3F);
            } else if (Character.isSurrogate(ch)) {
                return -1;
            } else {
                out[o++] = (byte) (0xE0 | ch >> 12);
                out[o++] = (byte) (0x80 | ch >> 6 & 0x3F);
                out[o++] = (byte) (0x80 | ch & 0x3F);
            }
        }
        return o;
    }

    /** Where the first unpaired surrogate of {@code s} is (a char index), or -1 when UTF-8 carries {@code s} exactly. */
    static int unpairedAt(String s) {
        for (int i = 0, n = s.length(); i < n; i++) {
            char c = s.charAt(i);
            if (Character.isSurrogate(c)) {
                if (Character.isHighSurrogate(c) && i + 1 < n && Character.isLowSurrogate(s.charAt(i + 1))) {
                    i++;
                } else {
                    return i;
                }
            }
        }
        return -1;
    }

    /** Texts appended one after the other into one UTF-8 buffer. */
    static final class Out {
        private byte[] bytes;
        private int size;

        Out(int expected) {
            bytes = new byte[Math.max(16, expected)];
        }

        /** The bytes written so far: the offset of the next text. */
        int size() {
            return size;
        }

        /**
         * Appends {@code s} as UTF-8; answers -1, or the index of an unpaired surrogate (then
         * nothing was appended).
         *
         * @throws IllegalArgumentException when the buffer would pass the largest Java array
         */
        int append(String s) {
            int bad = unpairedAt(s);
            if (bad >= 0) {
                return bad;
            }
            byte[] b = s.getBytes(StandardCharsets.UTF_8);
            if (b.length > Integer.MAX_VALUE - 16 - size) {
                throw new IllegalArgumentException("the texts would pass the largest Java array");
            }
            if (size + b.length > bytes.length) {
                bytes = Arrays.copyOf(bytes, (int) Math.min(Integer.MAX_VALUE - 16,
                        Math.max((long) size + b.length, 2L * bytes.length)));
            }
            System.arraycopy(b, 0, bytes, size, b.length);
            size += b.length;
            return -1;
        }

        /** The buffer, exactly as long as what was appended. */
        byte[] bytes() {
            return bytes.length == size ? bytes : Arrays.copyOf(bytes, size);
        }
    }
}
