package com.velmora.tessara.kdmreplica;

import java.io.FilterInputStream;
import java.io.FilterReader;
import java.io.IOException;
import java.io.InputStream;
import java.io.Reader;
import java.lang.invoke.MethodHandles;
import java.lang.invoke.VarHandle;
import java.nio.ByteOrder;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.Map;

/**
 * The process-wide limits on what a document may cost ({@link Replica#setLimit}), and the scanner
 * that applies the XML ones while the parser reads, so that a hostile document is refused at the
 * first byte past a limit rather than after the parser has paid for it.
 *
 * <p>The scanner sees the input as the parser does (characters of a string; bytes of a file, in
 * units of one byte for the ASCII-compatible encodings and of two or four for UTF-16 and UTF-32)
 * and keeps a small state: inside a tag or not, inside a quoted attribute value or not. It counts
 * what it sees as written (a character reference is several characters), so a limit is never
 * reached later than the parser's own count.
 */
final class Limits {
    private Limits() {
    }

    /** Known limits and their defaults, in the order they are listed in messages. */
    private static final Map<String, Long> DEFAULTS;
    private static final Map<String, Long> VALUES = Collections.synchronizedMap(new LinkedHashMap<>());

    static {
        LinkedHashMap<String, Long> d = new LinkedHashMap<>();
        d.put("maxDocumentSize", 1L << 30); // bytes of an XML or XSD file, characters of a string
        d.put("maxElementDepth", 256L);
        d.put("maxNamespaceDeclarations", 100L); // on one element
        d.put("maxAttributeLength", 1L << 20); // characters of one attribute value, as written
        d.put("maxTextLength", 1L << 28); // characters of one text between tags, as written
        d.put("maxInflatedSize", 1L << 30); // bytes a compressed binary replica may inflate to
        d.put("maxInflateRatio", 200L); // times its compressed size, once past RATIO_FLOOR bytes
        DEFAULTS = Collections.unmodifiableMap(d);
        VALUES.putAll(d);
    }

    /** Inflated sizes up to this many bytes are never refused for their ratio. */
    static final long RATIO_FLOOR = 64L << 20;

    static void set(String name, long value) {
        known(name, "setLimit");
        if (value <= 0) {
            throw new IllegalArgumentException("Replica.setLimit: limit '" + name + "' must be positive, not " + value);
        }
        VALUES.put(name, value);
    }

    static long get(String name) {
        known(name, "getLimit");
        return VALUES.get(name);
    }

    private static void known(String name, String member) {
        if (name == null || !DEFAULTS.containsKey(name)) {
            throw new IllegalArgumentException("Replica." + member + ": unknown limit "
                    + (name == null ? "null" : "'" + name + "'") + "; known limits: "
                    + String.join(", ", DEFAULTS.keySet()));
        }
    }

    /** The refusal of something past a limit: what, the limit, and how to raise it. */
    static String exceeded(String what, String name, long limit) {
        return what + " is past the limit " + name + " = " + limit + " (raise it with Replica.setLimit(\"" + name
                + "\", n) or VLXKDMReplica::SetLimit)";
    }

    /** The most bytes a compressed payload of {@code stored} bytes may inflate to. */
    static long inflateCap(long stored) {
        long byRatio = Math.max(RATIO_FLOOR, stored * get("maxInflateRatio"));
        return Math.min(get("maxInflatedSize"), byRatio);
    }

    /** A refusal by the scanner. */
    static final class Exceeded extends XmlInput.Refused {
        private static final long serialVersionUID = 1L;

        Exceeded(String message) {
            super(message);
        }
    }

    /**
     * The state of one scan: the limits in force when it began and what it has seen. The scan
     * follows the markup in units of one byte: the bytes of a file in UTF-8 or another encoding
     * whose markup is ASCII; for characters and wider units, each ASCII one as its byte and any
     * other as 0x80, which is no markup either. Runs are passed over eight bytes at a time.
     */
    static final class Scan {
        private final long maxSize = get("maxDocumentSize");
        final long maxNamespaces = get("maxNamespaceDeclarations");
        final long maxAttribute = get("maxAttributeLength");
        final long maxText = get("maxTextLength");
        private long size;
        private int state; // TEXT, TAG_START, TAG, QUOTED, OTHER
        private byte quote;
        private long run; // units of the current text or attribute value
        private long namespaces; // declarations on the current tag
        private int matched; // characters of "xmlns" matched so far in the current tag
        /** Characters as units, for {@link #see(char[], int, int)} and {@link #step(int)}. */
        private byte[] units = new byte[0];

        private static final int TEXT = 0;
        private static final int TAG_START = 1;
        private static final int TAG = 2;
        private static final int QUOTED = 3;
        private static final int OTHER = 4;
        private static final byte[] XMLNS = {'x', 'm', 'l', 'n', 's'};
        private static final VarHandle LONGS = MethodHandles.byteArrayViewVarHandle(long[].class,
                ByteOrder.LITTLE_ENDIAN);
        private static final long ONES = 0x0101010101010101L;

        /** The input's size announced by {@link #sized} (0 when unknown). */
        long total;

        /** Units seen so far. */
        long seen() {
            return size;
        }

        /** Checks that a whole input of {@code n} units fits before it is read. */
        void sized(long n, String unit) throws Exceeded {
            total = n;
            if (n > maxSize) {
                throw new Exceeded(exceeded("a document of " + n + " " + unit, "maxDocumentSize", maxSize));
            }
        }

        /** Counts {@code n} more units of the input's size (bytes of a file, characters of a string). */
        void grow(long n) throws Exceeded {
            if ((size += n) > maxSize) {
                throw new Exceeded(exceeded("the document", "maxDocumentSize", maxSize));
            }
        }

        /** Sees {@code n} characters that count towards the size. */
        void see(char[] b, int off, int n) throws Exceeded {
            grow(n);
            if (units.length < n) {
                units = new byte[Math.max(n, 8192)];
            }
            for (int i = 0; i < n; i++) {
                char c = b[off + i];
                units[i] = c < 0x80 ? (byte) c : (byte) 0x80;
            }
            step(units, 0, n);
        }

        /** Follows one unit (a byte, character or wider unit) without counting it towards the size. */
        void step(int c) throws Exceeded {
            if (units.length == 0) {
                units = new byte[8192];
            }
            units[0] = c >= 0 && c < 0x80 ? (byte) c : (byte) 0x80;
            step(units, 0, 1);
        }

        /** Where the first byte equal to each byte of {@code pattern} lies, as a high bit per byte (0: none). */
        private static long matches(long word, long pattern) {
            long v = word ^ pattern;
            return (v - ONES) & ~v & 0x8080808080808080L;
        }

        /** The index of the first byte {@code c} (broadcast in {@code pattern}) from i, or end. */
        private static int find(byte[] b, int i, int end, long pattern) {
            for (; i + 8 <= end; i += 8) {
                long m = matches((long) LONGS.get(b, i), pattern);
                if (m != 0) {
                    return i + (Long.numberOfTrailingZeros(m) >>> 3);
                }
            }
            for (byte c = (byte) pattern; i < end && b[i] != c; i++) {
                // to the end of the run
            }
            return i;
        }

        /** The index of the first of > " ' x from i (what ends a run inside a tag), or end. */
        private static int findTagMark(byte[] b, int i, int end) {
            for (; i + 8 <= end; i += 8) {
                long w = (long) LONGS.get(b, i);
                long m = matches(w, '>' * ONES) | matches(w, '"' * ONES) | matches(w, '\'' * ONES)
                        | matches(w, 'x' * ONES);
                if (m != 0) {
                    return i + (Long.numberOfTrailingZeros(m) >>> 3);
                }
            }
            for (byte c; i < end && (c = b[i]) != '>' && c != '"' && c != '\'' && c != 'x'; i++) {
                // to the end of the run
            }
            return i;
        }

        /**
         * Follows {@code n} units through the markup, without counting them towards the size (the
         * caller counts what they came from). The state lives in locals while the loop runs; the
         * runs that change nothing but counts (text, attribute values, names, comments and the
         * like) are passed over by {@link #find}.
         */
        void step(byte[] b, int off, int n) throws Exceeded {
            int st = state;
            int m = matched;
            byte q = quote;
            long r = run;
            int i = off;
            final int end = off + n;
            while (i < end) {
                int j;
                switch (st) {
                    case TEXT:
                        j = find(b, i, end, '<' * ONES);
                        if ((r += j - i) > maxText) {
                            throw new Exceeded(exceeded("a text", "maxTextLength", maxText));
                        }
                        if (j < end) {
                            st = TAG_START;
                            j++;
                        }
                        break;
                    case TAG_START: // the unit after '<'
                        byte first = b[i];
                        j = i + 1;
                        r = 0;
                        m = 0;
                        namespaces = 0;
                        st = first == '!' || first == '?' ? OTHER : TAG;
                        break;
                    case TAG: // names, '=' and spaces up to a quote or '>'; "xmlns" counted
                        j = i;
                        while (j < end) {
                            if (m == 0 && (j = findTagMark(b, j, end)) == end) {
                                break;
                            }
                            byte c = b[j++];
                            if (c == '>' || c == '"' || c == '\'') {
                                st = c == '>' ? TEXT : QUOTED;
                                q = c;
                                r = 0;
                                break;
                            } else if (c == XMLNS[m]) {
                                if (++m == XMLNS.length) {
                                    m = 0;
                                    if (++namespaces > maxNamespaces) {
                                        throw new Exceeded(exceeded("the count of namespace declarations on one"
                                                + " element", "maxNamespaceDeclarations", maxNamespaces));
                                    }
                                }
                            } else {
                                m = c == 'x' ? 1 : 0;
                            }
                        }
                        break;
                    case QUOTED:
                        j = find(b, i, end, (q & 0xFF) * ONES);
                        if ((r += j - i) > maxAttribute) {
                            throw new Exceeded(exceeded("an attribute value", "maxAttributeLength", maxAttribute));
                        }
                        if (j < end) {
                            st = TAG;
                            m = 0;
                            j++;
                        }
                        break;
                    default: // comments, processing instructions, declarations and CDATA: to the next '>'
                        j = find(b, i, end, '>' * ONES);
                        if ((r += j - i) > maxText) {
                            throw new Exceeded(exceeded("a text", "maxTextLength", maxText));
                        }
                        if (j < end) {
                            st = TEXT;
                            r = 0;
                            j++;
                        }
                        break;
                }
                i = j;
            }
            state = st;
            matched = m;
            quote = q;
            run = r;
        }
    }

    /** A string document's characters through a scan. */
    static Reader scanned(Reader in, Scan scan) {
        return new FilterReader(in) {
            @Override
            public int read() throws IOException {
                int c = super.read();
                if (c >= 0) {
                    scan.grow(1);
                    scan.step(c);
                }
                return c;
            }

            @Override
            public int read(char[] b, int off, int len) throws IOException {
                int n = super.read(b, off, len);
                if (n > 0) {
                    scan.see(b, off, n);
                }
                return n;
            }
        };
    }

    /**
     * A file's bytes counted towards the document's size through a scan, for a reader that
     * applies the scan's other limits itself ({@link Utf8Parser}).
     */
    static InputStream counted(InputStream in, Scan scan) {
        return new Counted(in, scan);
    }

    /** A file's bytes counted towards the document's size; what else sees them is a subclass's. */
    private static class Counted extends FilterInputStream {
        final Scan scan;

        Counted(InputStream in, Scan scan) {
            super(in);
            this.scan = scan;
        }

        /** Sees one byte read (counted already). */
        void seen(int b) throws IOException {
            // only counted
        }

        /** Sees {@code n} bytes read (counted already). */
        void seen(byte[] b, int off, int n) throws IOException {
            // only counted
        }

        @Override
        public int read() throws IOException {
            int c = super.read();
            if (c >= 0) {
                scan.grow(1);
                seen(c);
            }
            return c;
        }

        @Override
        public int read(byte[] b, int off, int len) throws IOException {
            int n = super.read(b, off, len);
            if (n > 0) {
                scan.grow(n);
                seen(b, off, n);
            }
            return n;
        }

        @Override
        public long skip(long n) throws IOException {
            return 0; // every byte is seen
        }
    }

    /**
     * How a document's units are laid out: two (UTF-16) or four (UTF-32) bytes in either order
     * when a byte order mark or a zero byte around the first '<' says so, else one (UTF-8 and the
     * other ASCII-compatible encodings, whose markup is ASCII).
     */
    record Units(int width, boolean bigEndian) {
        /** The layout its first four bytes tell (a shorter document: as far as it tells). */
        static Units of(byte[] head) {
            int[] b = new int[4];
            for (int i = 0; i < 4; i++) {
                b[i] = i < head.length ? head[i] & 0xFF : -1;
            }
            if (b[0] == 0 && b[1] == 0) { // 00 00 FE FF, 00 00 00 3C
                return new Units(4, true);
            } else if (b[2] == 0 && b[3] == 0 && (b[1] == 0 || b[0] == 0xFF)) { // FF FE 00 00, 3C 00 00 00
                return new Units(4, false);
            } else if (b[0] == 0xFE && b[1] == 0xFF || b[0] == 0) { // FE FF, 00 3C
                return new Units(2, true);
            } else if (b[0] == 0xFF && b[1] == 0xFE || b[1] == 0) { // FF FE, 3C 00
                return new Units(2, false);
            }
            return new Units(1, false);
        }
    }

    /** A file's bytes through a scan, in the units {@link Units} tells from its first bytes. */
    static InputStream scanned(InputStream in, Scan scan) {
        return new Counted(in, scan) {
            private final byte[] head = new byte[4];
            private int headLength;
            private int width; // 0 until known
            private boolean bigEndian;
            private int unit;
            private int unitBytes;

            @Override
            void seen(int b) throws IOException {
                if (width == 0) {
                    head[headLength++] = (byte) b;
                    if (headLength < 4) {
                        return;
                    }
                    Units u = Units.of(head);
                    width = u.width();
                    bigEndian = u.bigEndian();
                    for (int i = 0; i < 4; i++) {
                        unitByte(head[i] & 0xFF);
                    }
                    return;
                }
                unitByte(b);
            }

            private void unitByte(int b) throws IOException {
                unit = bigEndian ? unit << 8 | b : unit | b << (8 * unitBytes);
                if (++unitBytes == width) {
                    scan.step(unit);
                    unit = 0;
                    unitBytes = 0;
                }
            }

            @Override
            void seen(byte[] b, int off, int n) throws IOException {
                if (width == 1) {
                    scan.step(b, off, n);
                } else {
                    for (int i = 0; i < n; i++) {
                        seen(b[off + i] & 0xFF);
                    }
                }
            }
        };
    }
}
