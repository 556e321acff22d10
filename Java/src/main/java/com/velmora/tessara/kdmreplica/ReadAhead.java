package com.velmora.tessara.kdmreplica;

import java.io.IOException;
import java.io.Reader;
import java.util.Objects;
import java.util.concurrent.ArrayBlockingQueue;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.TimeUnit;

/**
 * A file's characters read ahead on a thread of their own: that thread reads the file, decodes
 * it and shows it to the document's {@link Limits.Scan} (all that {@link Utf8Reader} does), while
 * the caller's thread parses the characters already decoded and builds from them.
 *
 * <p>The parser sees the same characters in the same order as from the reader itself, and what
 * stops that reader (bytes that are not UTF-8, a limit passed, an I/O error) is raised at the
 * same place: after every character decoded before it. The thread runs ahead by at most {@link
 * #CHUNKS} chunks. {@link #close} stops it and waits for it to end, then closes the reader, so
 * once it returns nothing reads the file any more.
 */
final class ReadAhead extends Reader {
    private static final int CHUNK = 1 << 16;
    private static final int CHUNKS = 4;

    /** Characters decoded, or the end of the input ({@code count < 0}), or what stopped decoding. */
    private static final class Chunk {
        final char[] chars = new char[CHUNK];
        int count;
        /** Units of the input read when the chunk was decoded. */
        long seen;
        Throwable failure;
    }

    private final Reader source;
    private final Limits.Scan scan;
    private final BlockingQueue<Chunk> full = new ArrayBlockingQueue<>(CHUNKS);
    private final BlockingQueue<Chunk> free = new ArrayBlockingQueue<>(CHUNKS);
    private final Thread thread;
    /** What ended the reading thread before it could hand it over (it could not take a chunk). */
    private volatile Throwable lost;

    // The caller's side.
    private Chunk chunk;
    private int pos;
    private boolean closed;

    /** Starts reading {@code source}, whose input passes through {@code scan}, on a new thread. */
    ReadAhead(Reader source, Limits.Scan scan, String name) {
        this.source = source;
        this.scan = scan;
        for (int i = 0; i < CHUNKS; i++) {
            free.add(new Chunk());
        }
        thread = Threads.start("corvexa-read-ahead " + name, this::decode);
    }

    /** The reading thread: fills chunks until the input ends or fails, or the reader is closed. */
    private void decode() {
        Chunk c = null;
        try {
            for (;;) {
                c = free.take();
                c.failure = null;
                try {
                    c.count = source.read(c.chars, 0, CHUNK);
                } catch (Throwable t) { // raised on the caller's thread, after the characters before it
                    c.failure = t;
                }
                c.seen = scan.seen();
                boolean last = c.failure != null || c.count < 0;
                full.put(c);
                c = null;
                if (last) {
                    return;
                }
            }
        } catch (InterruptedException e) {
            // closed: the parser wants no more characters
        } catch (Throwable t) {
            lost = t;
        }
    }

    /** Units of the input decoded up to the characters handed to the parser so far. */
    long seen() {
        return chunk == null ? 0 : chunk.seen;
    }

    @Override
    public int read(char[] c, int off, int len) throws IOException {
        Objects.checkFromIndexSize(off, len, c.length);
        if (closed) {
            throw new IOException("the reader is closed");
        }
        if (len == 0) {
            return 0;
        }
        while (chunk == null || chunk.failure == null && chunk.count >= 0 && pos == chunk.count) {
            if (chunk != null) {
                free.add(chunk);
            }
            chunk = take();
            pos = 0;
        }
        if (chunk.failure != null) {
            throw raise(chunk.failure);
        }
        if (chunk.count < 0) {
            return -1;
        }
        int n = Math.min(len, chunk.count - pos);
        System.arraycopy(chunk.chars, pos, c, off, n);
        pos += n;
        return n;
    }

    /** The next chunk, waiting for the reading thread; what ended that thread without one is raised. */
    private Chunk take() throws IOException {
        try {
            for (;;) {
                Chunk c = full.poll(100, TimeUnit.MILLISECONDS);
                if (c != null) {
                    return c;
                }
                if (!thread.isAlive() && full.isEmpty()) {
                    Throwable t = lost;
                    throw t != null ? raise(t) : new IOException("the reading thread ended early");
                }
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new XmlInput.Refused("the read was interrupted (the calling thread's interrupt flag is set)");
        }
    }

    private static IOException raise(Throwable t) {
        if (t instanceof IOException) {
            return (IOException) t;
        }
        if (t instanceof RuntimeException) {
            throw (RuntimeException) t;
        }
        if (t instanceof Error) {
            throw (Error) t;
        }
        return new IOException(t);
    }

    /** Stops the reading thread, waits for it to end, and closes the source. */
    @Override
    public void close() throws IOException {
        if (closed) {
            return;
        }
        closed = true;
        thread.interrupt(); // wakes it where it waits for a free chunk or for room to hand one over
        Threads.awaitEnd(thread);
        source.close();
    }
}
