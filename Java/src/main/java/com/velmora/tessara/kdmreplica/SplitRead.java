package com.velmora.tessara.kdmreplica;

import java.io.ByteArrayInputStream;
import java.io.Closeable;
import java.io.IOException;
import java.io.InputStream;
import java.io.Reader;
import java.io.SequenceInputStream;
import java.io.StringReader;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.channels.Channels;
import java.nio.channels.FileChannel;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

/**
 * A large replica document file read in two parts at once: the caller's thread reads the file up
 * to a place in the instances near its middle, while a thread of its own reads the instances from
 * there to the end into instances of no model yet, which it then adds after the caller's once the
 * caller has read them (the caller meanwhile files identifiers).
 *
 * <p>Where the second part starts is only guessed from the bytes ({@link #placeIn}); the parse
 * proves it. The caller's parser reads the first part and then the document element's end tag:
 * only a place between two children of the document element, outside any comment, CDATA section
 * or processing instruction, lets that parse end well. The second part is parsed after the
 * document element's start tag with the same namespace declarations, which is what the whole
 * document's parser sees at that place. Whenever either part fails, or their union does (a key
 * used in both), the read gives way to {@link Failed}: the document is then read again in one
 * part, and that read's outcome, error and place included, is the document's. (When the second
 * part has failed before the caller's parser reaches the place, that parser just reads on.)
 */
final class SplitRead implements Closeable {
    /** How far past the middle a place to split is looked for. */
    private static final int WINDOW = 1 << 16;

    /** A part that failed, or a place that was no place to split: the document is read again in one part. */
    static final class Failed extends RuntimeException {
        private static final long serialVersionUID = 1L;

        Failed(Throwable cause) {
            super(cause);
        }
    }

    /** Ends the second part's thread when the read is over before it. */
    private static final class Cancelled extends RuntimeException {
        private static final long serialVersionUID = 1L;

        Cancelled() {
            super(null, null, false, false);
        }
    }

    private final Path file;
    private final XmlInput.Src src;
    private final Tuning tuning;
    /** Whether the parts are read by the replica's own parser ({@link Utf8Parser}) rather than the JDK's. */
    private final boolean own;
    /** The byte at which the second part starts. */
    final long at;
    /** The file's size in bytes. */
    final long size;
    /** The document element's start and end tag, once the caller's parser has read the first. */
    private volatile String startTag;
    private volatile String endTag;
    private Thread thread;
    private volatile boolean cancelled;
    /** Bytes the second part has read. */
    private volatile long done;
    /** What the second part's reader read (an {@link XmlReader}, or a document reader's part). */
    private volatile Object second;
    private volatile Throwable failure;
    /** Whether the caller's parser went on past the place, reading the document whole. */
    private volatile boolean abandoned;
    /** What the second part's thread does once the caller has read the first part ({@link #firstRead}). */
    private volatile Join first;
    private final CountDownLatch firstRead = new CountDownLatch(1);
    /** Counted down once the second part's instances are in their models' sets after the first part's, or its thread ends. */
    private final CountDownLatch placed = new CountDownLatch(1);

    private SplitRead(XmlInput.Src src, long at, long size, Tuning tuning, boolean own) {
        this.file = src.file;
        this.src = src;
        this.tuning = tuning;
        this.at = at;
        this.size = size;
        this.own = own;
    }

    /**
     * A split of a UTF-8 file of {@code size} bytes, or null when {@code tuning} reads it in one
     * part (too small, one processor, no threads of its own) or no place to split is found near
     * the place it names. {@code own}: the parts are read by {@link Utf8Parser}.
     */
    static SplitRead of(XmlInput.Src src, long size, Tuning tuning, boolean own) throws IOException {
        if (!tuning.splitsRead(size)) {
            return null;
        }
        long from = Math.min(size - 1, (long) (size * tuning.splitReadMiddle()));
        ByteBuffer b = ByteBuffer.allocate((int) Math.min(WINDOW, size - from));
        try (FileChannel c = FileChannel.open(src.file, StandardOpenOption.READ)) {
            while (b.hasRemaining() && c.read(b, from + b.position()) > 0) {
                // read the window whole
            }
        }
        long place = placeIn(b.array(), b.position());
        return place < 0 ? null : new SplitRead(src, from + place, size, tuning, own);
    }

    /**
     * The first start tag of the least depth among the start tags of {@code n} bytes of a
     * document: a child of the document element's when the bytes hold the end of one such child
     * and the start of the next. Depth is counted from the bytes' start by the tags, skipping
     * comments, CDATA sections and processing instructions and quoted attribute values. -1 when
     * the bytes hold no start tag.
     */
    private static int placeIn(byte[] b, int n) {
        int depth = 0;
        int least = Integer.MAX_VALUE;
        int place = -1;
        for (int i = 0; i + 1 < n; i++) {
            if (b[i] != '<') {
                continue;
            }
            byte next = b[i + 1];
            if (next == '/') {
                depth--;
                i = skipTo(b, i, n, ">");
            } else if (next == '?') {
                i = skipTo(b, i, n, "?>");
            } else if (next == '!') {
                i = skipTo(b, i, n, startsWith(b, i, n, "<!--") ? "-->" : startsWith(b, i, n, "<![CDATA[") ? "]]>" : ">");
            } else if (nameStart(next)) {
                if (depth < least) {
                    least = depth;
                    place = i;
                }
                int quote = 0;
                int j = i + 1;
                for (; j < n && (quote != 0 || b[j] != '>'); j++) {
                    if (quote == 0 && (b[j] == '"' || b[j] == '\'')) {
                        quote = b[j];
                    } else if (b[j] == quote) {
                        quote = 0;
                    }
                }
                if (j < n && b[j - 1] != '/') {
                    depth++;
                }
                i = j;
            }
        }
        return place;
    }

    private static boolean startsWith(byte[] b, int i, int n, String s) {
        if (i + s.length() > n) {
            return false;
        }
        for (int k = 0; k < s.length(); k++) {
            if (b[i + k] != s.charAt(k)) {
                return false;
            }
        }
        return true;
    }

    /** The index of the last byte of the first {@code end} after {@code i}, or the bytes' end. */
    private static int skipTo(byte[] b, int i, int n, String end) {
        for (int j = i + 1; j + end.length() <= n; j++) {
            if (startsWith(b, j, n, end)) {
                return j + end.length() - 1;
            }
        }
        return n;
    }

    private static boolean nameStart(byte c) {
        return c >= 'a' && c <= 'z' || c >= 'A' && c <= 'Z' || c == '_' || c < 0;
    }

    /**
     * The first part for the caller's parser: the file's characters up to the second part, then
     * the document element's end tag once {@link #documentElement} has named it (before that, the
     * input ends there, which fails the parse).
     */
    Reader firstPart(Utf8Reader file) {
        file.endAt(at);
        return new Reader() {
            private Reader tail;

            @Override
            public int read(char[] c, int off, int len) throws IOException {
                if (tail == null) {
                    int n = file.read(c, off, len);
                    if (n >= 0 || abandoned) {
                        return n;
                    }
                    if (readsOn()) {
                        file.endAt(Long.MAX_VALUE);
                        return file.read(c, off, len);
                    }
                    tail = new StringReader(endTag == null ? "" : endTag);
                }
                return tail.read(c, off, len);
            }

            @Override
            public void close() throws IOException {
                file.close();
            }
        };
    }

    /** {@link #firstPart(Utf8Reader)} of the file's bytes, for {@link Utf8Parser}. */
    InputStream firstPart(InputStream file) {
        return new InputStream() {
            private long read;
            private InputStream tail;

            @Override
            public int read() throws IOException {
                byte[] one = new byte[1];
                return read(one, 0, 1) < 0 ? -1 : one[0] & 0xFF;
            }

            @Override
            public int read(byte[] b, int off, int len) throws IOException {
                if (tail == null) {
                    int n = abandoned ? file.read(b, off, len)
                            : read < at ? file.read(b, off, (int) Math.min(len, at - read)) : -1;
                    if (n >= 0 || abandoned) {
                        read += Math.max(n, 0);
                        return n;
                    }
                    if (readsOn()) {
                        return file.read(b, off, len);
                    }
                    tail = new ByteArrayInputStream(endTag == null ? new byte[0]
                            : endTag.getBytes(StandardCharsets.UTF_8));
                }
                return tail.read(b, off, len);
            }

            @Override
            public void close() throws IOException {
                file.close();
            }
        };
    }

    /**
     * Whether the caller's parser, at the end of the first part, reads the document on whole:
     * when the second part failed already.
     */
    private boolean readsOn() {
        abandoned = failure != null;
        return abandoned;
    }

    /**
     * Names the document element as the caller's parser read its start tag: its qualified name
     * and the namespace declarations on it.
     */
    void documentElement(String qname, String[] prefixes, String[] namespaces) {
        StringBuilder b = new StringBuilder("<").append(qname);
        for (int i = 0; i < prefixes.length; i++) {
            b.append(prefixes[i] == null || prefixes[i].isEmpty() ? " xmlns" : " xmlns:" + prefixes[i]).append("=\"");
            for (char c : (namespaces[i] == null ? "" : namespaces[i]).toCharArray()) { // xmlns="": null
                switch (c) {
                    case '&': b.append("&amp;"); break;
                    case '<': b.append("&lt;"); break;
                    case '"': b.append("&quot;"); break;
                    case '\t': b.append("&#9;"); break;
                    case '\n': b.append("&#10;"); break;
                    case '\r': b.append("&#13;"); break;
                    default: b.append(c); break;
                }
            }
            b.append('"');
        }
        startTag = b.append('>').toString();
        endTag = "</" + qname + ">";
    }

    /** {@link #documentElement(String, String[], String[])} of the start tag {@code r} stands on. */
    void documentElement(javax.xml.stream.XMLStreamReader r) {
        String[] prefixes = new String[r.getNamespaceCount()];
        String[] namespaces = new String[prefixes.length];
        for (int i = 0; i < prefixes.length; i++) {
            prefixes[i] = r.getNamespacePrefix(i);
            namespaces[i] = r.getNamespaceURI(i);
        }
        String prefix = r.getPrefix();
        documentElement(prefix == null || prefix.isEmpty() ? r.getLocalName() : prefix + ":" + r.getLocalName(),
                prefixes, namespaces);
    }

    /** Starts reading the second part into instances of {@code target}'s models (its classes are all known). */
    void start(Replica target) {
        start((in, each) -> {
            XmlReader part = XmlReader.part(target, in);
            part.secondPart(each);
            return part;
        });
    }

    /** Once the caller has read the first part, adds the second part's instances after its own, on this thread. */
    private void joinFirst() throws InterruptedException {
        while (!cancelled && !firstRead.await(50, TimeUnit.MILLISECONDS)) {
            // the caller is still reading the first part
        }
        if (!cancelled) {
            first.join(second, placed::countDown);
        }
    }

    /**
     * A reader of a second part: reads what follows the document element's start tag to the end,
     * running {@code each} after each child of the document element, into what it returns.
     */
    interface Part {
        Object read(XmlInput.In in, Runnable each);
    }

    /**
     * What the caller gives the second part's thread once it has read the first part: adds the
     * instances {@code second} (what the part's reader returned) holds after the first part's,
     * running {@code placed} once they are in their models' sets.
     */
    interface Join {
        void join(Object second, Runnable placed);
    }

    /**
     * Starts reading the second part by {@code reader}, on a thread of its own, which then waits
     * for the caller's {@link #firstRead} and joins the first part on that thread.
     */
    void start(Part reader) {
        thread = Threads.start("corvexa-read-part " + src.name, () -> readSecond(reader));
    }

    private void readSecond(Part reader) {
        try {
            Limits.Scan scan = new Limits.Scan();
            scan.grow(at); // the file's first part counts towards its size
            InputStream s = Channels.newInputStream(FileChannel.open(file, StandardOpenOption.READ).position(at));
            String system = file.toUri().toString();
            XmlInput.In.Parser parser = own
                    ? () -> new Utf8Parser(new SequenceInputStream(new ByteArrayInputStream(
                            startTag.getBytes(StandardCharsets.UTF_8)), Limits.counted(s, scan)), system, scan)
                    : () -> XmlInput.inputFactory().createXMLStreamReader(system, new SequenceReader(
                            new StringReader(startTag), Utf8Reader.from(s, at, scan)));
            try (XmlInput.In in = XmlInput.In.over(parser, src, s, scan)) { // it closes s, even when it fails
                second = reader.read(in, () -> {
                    done = scan.seen() - at;
                    if (cancelled) {
                        throw new Cancelled();
                    }
                });
            }
            joinFirst();
        } catch (Throwable e) {
            failure = e;
        } finally {
            placed.countDown();
        }
    }

    /** The characters of one reader, then those of another. */
    private static final class SequenceReader extends Reader {
        private final Reader head;
        private final Reader rest;
        private boolean inRest;

        SequenceReader(Reader head, Reader rest) {
            this.head = head;
            this.rest = rest;
        }

        @Override
        public int read(char[] c, int off, int len) throws IOException {
            if (!inRest) {
                int n = head.read(c, off, len);
                if (n >= 0) {
                    return n;
                }
                inRest = true;
            }
            return rest.read(c, off, len);
        }

        @Override
        public void close() throws IOException {
            rest.close();
        }
    }

    /** Bytes of the second part read so far (none once the caller reads the document whole). */
    long done() {
        return abandoned ? 0 : done;
    }

    /**
     * Tells the second part's thread that the caller has read the first part: the thread adds its
     * instances after the first part's by {@code join} once it has read them.
     */
    void firstRead(Join join) {
        first = join;
        firstRead.countDown();
    }

    /**
     * Waits until the second part is read and its instances are in their models' sets after the
     * first part's ({@link #firstRead} first), telling {@code progress} the bytes read of both
     * parts; returns what its reader returned, which holds its instances (their values still going
     * to the columns), or null when the caller read the document whole.
     *
     * @throws Failed when the second part failed
     */
    Object placed(Progress.Tracker progress) {
        if (abandoned) {
            return null; // the caller read it
        }
        try {
            while (!placed.await(50, TimeUnit.MILLISECONDS)) {
                progress.at(at + done);
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw interrupted(e);
        }
        failed();
        return second;
    }

    /**
     * Waits until the second part's instances are added after the first part's ({@link #placed}
     * first).
     *
     * @throws Failed when the second part failed
     */
    void second(Progress.Tracker progress) {
        try {
            Threads.awaitEnd(thread, () -> progress.at(at + done));
        } catch (InterruptedException e) {
            throw interrupted(e);
        }
        failed();
        tuning.joined().run();
    }

    private XmlDocumentException interrupted(InterruptedException e) {
        return new XmlDocumentException(src.name, -1, -1, "the read was interrupted", e);
    }

    /** Throws what the second part's thread failed with, if it failed: an error as it is, else {@link Failed}. */
    private void failed() {
        if (failure instanceof Error) {
            throw (Error) failure;
        }
        if (failure != null) {
            throw new Failed(failure);
        }
    }

    /** Stops the second part's thread and waits for it to end (it closes the file it reads). */
    @Override
    public void close() {
        cancelled = true;
        firstRead.countDown();
        if (thread != null) {
            Threads.awaitEnd(thread);
        }
    }
}
