package com.velmora.tessara.kdmreplica;

import java.io.IOException;
import java.io.OutputStream;
import java.io.Writer;

/**
 * Characters into a stream as UTF-8, for one writer thread: no lock per call (the XML writer makes
 * one call per name, value and bracket), ASCII copied byte for byte, the buffer handed to the
 * stream when full. An unpaired surrogate is refused rather than replaced: the document writers
 * escape every text that has one, so meeting one here is a fault, never a value to change.
 */
final class Utf8Writer extends Writer {
    private final OutputStream out;
    private final byte[] buf = new byte[1 << 16];
    private int n;
    /** A high surrogate whose low one is in the next call, or 0. */
    private char high;

    Utf8Writer(OutputStream out) {
        this.out = out;
    }

    @Override
    public void write(int c) throws IOException {
        if (c < 0x80 && high == 0 && n < buf.length) {
            buf[n++] = (byte) c;
        } else {
            put((char) c);
        }
    }

    @Override
    public void write(char[] s, int off, int len) throws IOException {
        int p = n;
        int i = 0;
        if (high == 0 && len <= buf.length - p) { // the common case: ASCII that fits
            for (char c; i < len && (c = s[off + i]) < 0x80; i++) {
                buf[p + i] = (byte) c;
            }
            n = p + i;
        }
        for (int end = off + len, at = off + i; at < end; at++) {
            put(s[at]);
        }
    }

    @Override
    public void write(String s, int off, int len) throws IOException {
        int p = n;
        int i = 0;
        if (high == 0 && len <= buf.length - p) {
            for (char c; i < len && (c = s.charAt(off + i)) < 0x80; i++) {
                buf[p + i] = (byte) c;
            }
            n = p + i;
        }
        for (int end = off + len, at = off + i; at < end; at++) {
            put(s.charAt(at));
        }
    }

    /** Encodes one character of any kind (a surrogate waits for its pair). */
    private void put(char c) throws IOException {
        if (n > buf.length - 4) {
            drain();
        }
        if (high != 0) {
            if (!Character.isLowSurrogate(c)) {
                throw unpaired(high);
            }
            int cp = Character.toCodePoint(high, c);
            high = 0;
            buf[n++] = (byte) (0xF0 | cp >> 18);
            buf[n++] = (byte) (0x80 | cp >> 12 & 0x3F);
            buf[n++] = (byte) (0x80 | cp >> 6 & 0x3F);
            buf[n++] = (byte) (0x80 | cp & 0x3F);
        } else if (c < 0x80) {
            buf[n++] = (byte) c;
        } else if (c < 0x800) {
            buf[n++] = (byte) (0xC0 | c >> 6);
            buf[n++] = (byte) (0x80 | c & 0x3F);
        } else if (Character.isHighSurrogate(c)) {
            high = c;
        } else if (Character.isLowSurrogate(c)) {
            throw unpaired(c);
        } else {
            buf[n++] = (byte) (0xE0 | c >> 12);
            buf[n++] = (byte) (0x80 | c >> 6 & 0x3F);
            buf[n++] = (byte) (0x80 | c & 0x3F);
        }
    }

    private static IOException unpaired(char c) {
        return new IOException(String.format("an unpaired surrogate (U+%04X) cannot be written in UTF-8", (int) c));
    }

    private void drain() throws IOException {
        out.write(buf, 0, n);
        n = 0;
    }

    /** Hands what is buffered to the stream and flushes it; a high surrogate still unpaired is refused. */
    @Override
    public void flush() throws IOException {
        if (high != 0) {
            throw unpaired(high);
        }
        drain();
        out.flush();
    }

    /** Flushes; the stream stays open (its owner closes it). */
    @Override
    public void close() throws IOException {
        flush();
    }
}
