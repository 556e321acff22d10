package com.velmora.tessara.kdmreplica;

import java.io.IOException;
import java.io.OutputStream;
import java.io.UncheckedIOException;
import java.io.Writer;
import javax.xml.stream.XMLOutputFactory;
import javax.xml.stream.XMLStreamException;
import javax.xml.stream.XMLStreamWriter;

/** A StAX writer that indents (when asked) and turns StAX failures into unchecked ones. */
final class XmlOutput {
    final XMLStreamWriter w;
    private final Text buffer;
    /** The characters' way into the stream, when there is one. */
    private final Writer encoder;
    final boolean indent;
    private int depth;
    /** Whether the element open at each depth has child elements (bit per depth, up to 64). */
    private long hasChildren;
    private boolean openEmpty;

    /** A writer into a text that {@link #finish} returns. */
    XmlOutput(boolean indent) {
        this(indent, null);
    }

    /** A writer into a stream, in UTF-8 (or into a text when {@code stream} is null). */
    XmlOutput(boolean indent, OutputStream stream) {
        this.buffer = stream == null ? new Text() : null;
        this.indent = indent;
        try {
            XMLOutputFactory f = XMLOutputFactory.newDefaultFactory();
            // Characters are encoded by a writer of our own, without a lock per call: the factory's
            // own UTF-8 stream encodes them one at a time, and the JDK's writers lock every call.
            this.encoder = stream == null ? null : new Utf8Writer(stream);
            this.w = f.createXMLStreamWriter(stream == null ? buffer : encoder);
        } catch (XMLStreamException e) {
            throw new IllegalStateException("cannot create an XML writer: " + e.getMessage(), e);
        }
    }

    /** A document's text, built without a lock per call. */
    private static final class Text extends Writer {
        private final StringBuilder b = new StringBuilder(1 << 12);

        @Override
        public void write(int c) {
            b.append((char) c);
        }

        @Override
        public void write(char[] s, int off, int len) {
            b.append(s, off, len);
        }

        @Override
        public void write(String s, int off, int len) {
            b.append(s, off, off + len);
        }

        @Override
        public void flush() {
        }

        @Override
        public void close() {
        }

        @Override
        public String toString() {
            return b.toString();
        }
    }

    private static IllegalStateException failed(XMLStreamException e) {
        return new IllegalStateException("writing XML failed: " + e.getMessage(), e);
    }

    void startDocument() {
        try {
            w.writeStartDocument("UTF-8", "1.0");
        } catch (XMLStreamException e) {
            throw failed(e);
        }
    }

    /** A line break and the indentation of each level, made once. */
    private static final String[] NEWLINES = new String[16];

    static {
        for (int i = 0; i < NEWLINES.length; i++) {
            NEWLINES[i] = "\n" + "  ".repeat(i);
        }
    }

    private void newline(int level) throws XMLStreamException {
        if (indent) {
            w.writeCharacters(level < NEWLINES.length ? NEWLINES[level] : "\n" + "  ".repeat(level));
        }
    }

    private void beforeChild() throws XMLStreamException {
        openEmpty = false;
        if (depth > 0) {
            hasChildren |= 1L << Math.min(depth, 63);
        }
        newline(depth);
    }

    /** Opens an element (prefix "" for the default namespace). */
    void start(String prefix, String local, String ns) {
        try {
            beforeChild();
            w.writeStartElement(prefix, local, ns);
            depth++;
            hasChildren &= ~(1L << Math.min(depth, 63));
        } catch (XMLStreamException e) {
            throw failed(e);
        }
    }

    /** Writes an element without content; its attributes may follow. */
    void empty(String prefix, String local, String ns) {
        try {
            beforeChild();
            w.writeEmptyElement(prefix, local, ns);
            openEmpty = true;
        } catch (XMLStreamException e) {
            throw failed(e);
        }
    }

    void namespace(String prefix, String ns) {
        try {
            if (prefix.isEmpty()) {
                w.writeDefaultNamespace(ns);
            } else {
                w.writeNamespace(prefix, ns);
            }
        } catch (XMLStreamException e) {
            throw failed(e);
        }
    }

    void attr(String local, String value) {
        try {
            w.writeAttribute(local, value);
        } catch (XMLStreamException e) {
            throw failed(e);
        }
    }

    void attr(String prefix, String ns, String local, String value) {
        try {
            w.writeAttribute(prefix, ns, local, value);
        } catch (XMLStreamException e) {
            throw failed(e);
        }
    }

    /** A text property in an attribute: {@code name="..."}, or {@code nameEsc="..."} when escaped. */
    void textAttr(String local, String value) {
        if (XmlNames.needsEscape(value, true)) {
            attr(local + "Esc", XmlNames.escape(value));
        } else {
            attr(local, value);
        }
    }

    void text(String s) {
        try {
            w.writeCharacters(s);
        } catch (XMLStreamException e) {
            throw failed(e);
        }
    }

    void end() {
        try {
            depth--;
            if ((hasChildren & (1L << Math.min(depth + 1, 63))) != 0) {
                newline(depth);
            }
            w.writeEndElement();
        } catch (XMLStreamException e) {
            throw failed(e);
        }
    }

    /** A text-only element. */
    void element(String prefix, String local, String ns, String text) {
        start(prefix, local, ns);
        text(text);
        end();
    }

    boolean openEmpty() {
        return openEmpty;
    }

    /** Hands everything written so far to the stream, an open tag ended, and flushes it. */
    void flush() {
        try {
            w.writeCharacters(""); // the writer ends an open tag only when more follows
            w.flush();
        } catch (XMLStreamException e) {
            throw failed(e);
        }
        flushEncoder();
    }

    private void flushEncoder() {
        try {
            if (encoder != null) {
                encoder.flush();
            }
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** Ends the document: its text, or null when it went to a stream (flushed, not closed). */
    String finish() {
        try {
            if (indent) {
                w.writeCharacters("\n");
            }
            w.writeEndDocument();
            w.close();
        } catch (XMLStreamException e) {
            throw failed(e);
        }
        flushEncoder();
        return buffer == null ? null : buffer.toString();
    }
}
