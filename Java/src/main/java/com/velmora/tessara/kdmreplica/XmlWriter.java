package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.XmlNames.NS;
import static com.velmora.tessara.kdmreplica.XmlNames.XSI;

import java.io.BufferedOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.io.UncheckedIOException;
import java.nio.channels.Channels;
import java.nio.channels.FileChannel;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.concurrent.locks.Lock;

/**
 * Writes a replica as an XML document (see {@link XsdWriter} for the shape):
 *
 * <pre>
 * &lt;replica xmlns="urn:corvexa:replica:1" format="1" name="plant"
 *          xsi:schemaLocation="urn:corvexa:replica:1 plant.xsd"&gt;
 *   &lt;xs:schema ...&gt;...&lt;/xs:schema&gt;               (withSchema)
 *   &lt;Part key="i1" id="p1" state="created"&gt;          (state: withState)
 *     &lt;name&gt;bolt&lt;/name&gt;&lt;sizes&gt;1&lt;/sizes&gt;&lt;sizes&gt;2&lt;/sizes&gt;&lt;tags xsi:nil="true"/&gt;
 *     &lt;supplier ref="i7"/&gt;
 *   &lt;/Part&gt;
 *   &lt;Part key="i2" idBin="AAE=" state="deleted"&gt;...&lt;/Part&gt;   (withState)
 * &lt;/replica&gt;
 * </pre>
 *
 * Models in order; in each, the live instances in set order, then (withState) the deleted ones,
 * followed by the deleted ones the replica no longer tracks that values still refer to
 * ({@link Outside}, as the binary form carries them). Every instance has a document-local
 * {@code key}; relationships refer to keys. A relationship to an instance the document does not
 * hold (a deleted one without withState) makes the write fail: it is never dropped silently.
 */
final class XmlWriter {
    private final Replica replica;
    private final boolean withState;
    private final XmlOutput out;
    private final IdentityHashMap<Model, Integer> firstKey = new IdentityHashMap<>();
    private final IdentityHashMap<Instance, Integer> deletedKeys = new IdentityHashMap<>();
    /** With states: each model's deleted instances written after its live ones. */
    private final IdentityHashMap<Model, List<Instance>> deletedOf = new IdentityHashMap<>();

    private XmlWriter(Replica replica, boolean withState, OutputStream stream) {
        this(replica, withState, Replica.getFeature("indent"), stream);
    }

    private XmlWriter(Replica replica, boolean withState, boolean indent, OutputStream stream) {
        this.replica = replica;
        this.withState = withState;
        this.out = new XmlOutput(indent, stream);
    }

    /** {@code Replica.getXml}: takes the replica's read lock for the whole pass. */
    static String write(Replica r, boolean withSchema, boolean withState) {
        Lock l = r.rw.readLock();
        l.lock();
        try {
            return new XmlWriter(r, withState, null).run(withSchema);
        } finally {
            l.unlock();
        }
    }

    /** {@code Replica.writeXmlFile}: the document streamed into the file, under the read lock. */
    static void writeFile(Replica r, Path target, boolean withSchema, boolean withState) {
        Lock l = r.rw.readLock();
        l.lock();
        try {
            OutputFiles.write(target, "XML file", (file, channel, stream) -> new XmlWriter(r, withState, stream)
                    .run(withSchema, file, channel, stream));
        } finally {
            l.unlock();
        }
    }

    private String run(boolean withSchema) {
        return run(withSchema, null, null, null);
    }

    /**
     * Writes the document; into a file ({@code channel} and the {@code stream} over it, not null)
     * in two parts at once ({@link SecondPart}) when the {@link Tuning} says so.
     */
    private String run(boolean withSchema, Path file, FileChannel channel, OutputStream stream) {
        int next = 1;
        if (withState) {
            for (Model m : replica.models.items) {
                deletedOf.put(m, m.deleted == null ? new ArrayList<>() : new ArrayList<>(m.deleted));
            }
            for (Instance x : Outside.of(replica, "as XML")) {
                deletedOf.get(x.model).add(x);
            }
        }
        for (Model m : replica.models.items) {
            XmlNames.checkXmlName("class", m.classDef.name);
            for (AttributeDef a : m.alignedTo) {
                XmlNames.checkXmlName("class '" + m.classDef.name + "': attribute", a.name);
            }
            firstKey.put(m, next);
            next += m.instances.count;
            for (Instance x : deletedOf.getOrDefault(m, List.of())) {
                deletedKeys.put(x, next++);
            }
        }
        String location = Replica.processSchemaLocation;
        out.startDocument();
        root(location);
        if (withSchema) {
            XsdWriter.writeSchema(out, replica);
        }
        long total = next - 1;
        Progress.Tracker progress = Progress.start(total);
        long[] done = {0};
        Tuning tuning = Tuning.current();
        if (file == null || !tuning.splitsWrite(total)) {
            instances(0, total, () -> progress.at(++done[0]));
        } else {
            try (SecondPart second = new SecondPart(file, location, total / 2, total)) {
                instances(0, total / 2, () -> progress.at(++done[0] + second.done));
                second.appendTo(channel, stream, () -> progress.at(done[0] + second.done));
                tuning.joined().run();
            }
        }
        out.end();
        String text = out.finish();
        progress.end();
        return text;
    }

    /** The document element's start tag, with its namespaces and attributes. */
    private void root(String location) {
        out.start("", "replica", NS);
        out.namespace("", NS);
        out.namespace("xsi", XSI);
        out.attr("format", XmlNames.FORMAT);
        out.textAttr("name", replica.name);
        if (!location.isEmpty()) {
            out.attr("xsi", XSI, "schemaLocation", NS + " " + SchemaLocations.encodeLocation(location));
        }
    }

    /**
     * Writes the instances from the {@code from}th to before the {@code to}th, in document order:
     * each model's instances, then (with states) its deleted ones; runs {@code each} after each.
     */
    private void instances(long from, long to, Runnable each) {
        long at = 0;
        for (Model m : replica.models.items) {
            InstanceSet s = m.instances;
            int first = firstKey.get(m);
            for (int k = 0; k < s.count && at < to; k++, at++) {
                if (at >= from) {
                    instance(s.items[k], first + k);
                    each.run();
                }
            }
            List<Instance> deleted = deletedOf.getOrDefault(m, List.of());
            for (int k = 0; k < deleted.size() && at < to; k++, at++) {
                if (at >= from) {
                    Instance x = deleted.get(k);
                    instance(x, deletedKeys.get(x));
                    each.run();
                }
            }
        }
    }

    /**
     * The second half of a file's instances, written at once on a thread of its own into a
     * temporary file beside it (after the same document element's start tag, which is left out
     * when they are appended to the file): the same text, byte for byte, as one writer would write.
     */
    private final class SecondPart implements AutoCloseable {
        private final OutputFiles.Temporary temp;
        private final Thread thread;
        private volatile boolean cancelled;
        /** Instances written so far. */
        volatile long done;
        /** Where the instances start in the temporary file. */
        private long start;
        private Throwable failure;

        SecondPart(Path file, String location, long from, long to) {
            try {
                temp = OutputFiles.temporary(file);
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
            boolean indent = out.indent;
            thread = Threads.start("corvexa-write-part " + file, () -> {
                try {
                    // not closed: that would close the channel, whose lock marks a live write's file
                    FileChannel ch = temp.channel;
                    OutputStream os = new BufferedOutputStream(Channels.newOutputStream(ch), 1 << 16);
                    XmlWriter w = new XmlWriter(replica, withState, indent, os);
                    w.firstKey.putAll(firstKey);
                    w.deletedKeys.putAll(deletedKeys);
                    w.deletedOf.putAll(deletedOf);
                    w.out.startDocument();
                    w.root(location);
                    w.out.flush(); // its start tag ended: what follows are the instances

                    os.flush();
                    start = ch.position();
                    w.instances(from, to, () -> {
                        done++;
                        if (cancelled) {
                            throw new IllegalStateException("the write was stopped");
                        }
                    });
                    w.out.flush();
                    os.flush();
                } catch (Throwable e) {
                    failure = e;
                }
            });
        }

        /** Waits for the second part (running {@code waiting} now and then) and appends it to the file. */
        void appendTo(FileChannel channel, OutputStream stream, Runnable waiting) {
            try {
                Threads.awaitEnd(thread, waiting);
            } catch (InterruptedException e) {
                throw new IllegalStateException("the write was interrupted", e);
            }
            if (failure instanceof RuntimeException) {
                throw (RuntimeException) failure;
            } else if (failure instanceof Error) {
                throw (Error) failure;
            } else if (failure != null) {
                throw new UncheckedIOException(failure instanceof IOException ? (IOException) failure
                        : new IOException(failure));
            }
            try {
                out.flush();
                stream.flush();
                for (long n = temp.channel.size(), from = start; from < n;) {
                    from += temp.channel.transferTo(from, n - from, channel); // in the kernel, where it can
                }
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
        }

        /** Stops the thread, waits for it to end and removes the temporary file. */
        @Override
        public void close() {
            cancelled = true;
            Threads.awaitEnd(thread);
            temp.close();
        }
    }

    private static String key(int n) {
        return "i" + n;
    }

    /** The key of a relationship target. @throws IllegalArgumentException when the document does not hold it */
    private String keyOf(Instance from, AttributeDef def, Instance t) {
        Model m = t.model;
        if (m != null && m.replica == replica) {
            if (!t.deleted() && t.pos >= 0 && t.pos < m.instances.count
                    && m.instances.items[t.pos] == t) {
                return key(firstKey.get(m) + t.pos);
            }
            Integer k = deletedKeys.get(t);
            if (k != null) {
                return key(k);
            }
        }
        boolean deleted = t.deleted();
        throw new IllegalArgumentException("replica '" + replica.name + "': cannot write " + from.describe()
                + ": attribute '" + def.qualifiedName() + "' refers to " + t.describe() + ", which the document"
                + " does not hold (" + (deleted ? (withState ? "it was removed and forgotten"
                        : "it is deleted; write with states, or clear the reference or commit first")
                        : "it is not in this replica") + ")");
    }

    private void instance(Instance x, int key) {
        String cls = x.model.classDef.name;
        boolean hasValues = false;
        for (int p = 0, n = x.width(); p < n; p++) {
            if (x.has(p)) {
                hasValues = true;
                break;
            }
        }
        if (hasValues) {
            out.start("", cls, NS);
        } else {
            out.empty("", cls, NS);
        }
        out.attr("key", key(key));
        Object id = x.currentId();
        if (id instanceof String) {
            out.textAttr("id", (String) id);
        } else if (id instanceof byte[]) {
            out.attr("idBin", ValueTexts.formatBinary((byte[]) id));
        }
        if (withState && x.state() != 0) {
            StringBuilder b = new StringBuilder();
            if ((x.state() & Instance.CREATED) != 0) {
                b.append("created");
            }
            if ((x.state() & Instance.MODIFIED) != 0) {
                b.append(b.length() > 0 ? " " : "").append("modified");
            }
            if (x.deleted()) {
                b.setLength(0);
                b.append("deleted");
            }
            out.attr("state", b.toString());
        }
        if (!hasValues) {
            return;
        }
        AttributeDef[] layout = x.model.alignedTo;
        for (int p = 0; p < layout.length; p++) {
            Object v = x.stored(p);
            if (v != null) {
                value(x, layout[p], v);
            }
        }
        out.end();
    }

    private void nil(String name) {
        out.empty("", name, NS);
        out.attr("xsi", XSI, "nil", "true");
    }

    private void string(String name, String s) {
        if (XmlNames.needsEscape(s, false)) {
            out.empty("", name, NS);
            out.attr("esc", XmlNames.escape(s));
        } else {
            out.element("", name, NS, s);
        }
    }

    private void dbl(String name, double d) {
        String bits = ValueTexts.nanBits(d);
        if (bits == null) {
            out.element("", name, NS, ValueTexts.formatDouble(d));
        } else {
            out.start("", name, NS);
            out.attr("bits", bits);
            out.text("NaN");
            out.end();
        }
    }

    private void ref(Instance from, AttributeDef def, Instance t) {
        String k = keyOf(from, def, t);
        out.empty("", def.name, NS);
        out.attr("ref", k);
    }

    private void value(Instance x, AttributeDef def, Object v) {
        String n = def.name;
        if (!def.multi) {
            switch (def.type) {
                case String: string(n, (String) v); break;
                case Double: dbl(n, (Double) v); break;
                case Date: out.element("", n, NS, ValueTexts.formatDate((Long) v)); break;
                case Binary: out.element("", n, NS, ValueTexts.formatBinary((byte[]) v)); break;
                case Relationship: ref(x, def, (Instance) v); break;
                case Decimal: out.element("", n, NS, DecimalTexts.format((java.math.BigDecimal) v)); break;
                default: out.element("", n, NS, v.toString()); break;
            }
            return;
        }
        int length = v instanceof Object[] ? ((Object[]) v).length : v instanceof int[] ? ((int[]) v).length
                : v instanceof double[] ? ((double[]) v).length : v instanceof boolean[] ? ((boolean[]) v).length
                : ((long[]) v).length;
        if (length == 0) {
            nil(n);
            return;
        }
        switch (def.type) {
            case Integer:
                for (int i : (int[]) v) {
                    out.element("", n, NS, Integer.toString(i));
                }
                break;
            case Double:
                for (double d : (double[]) v) {
                    dbl(n, d);
                }
                break;
            case Boolean:
                for (boolean b : (boolean[]) v) {
                    out.element("", n, NS, b ? "true" : "false");
                }
                break;
            case String:
                for (String s : (String[]) v) {
                    string(n, s);
                }
                break;
            case Date:
                for (long ms : (long[]) v) {
                    out.element("", n, NS, ValueTexts.formatDate(ms));
                }
                break;
            case Long:
                for (long l : (long[]) v) {
                    out.element("", n, NS, Long.toString(l));
                }
                break;
            case Binary:
                for (byte[] b : (byte[][]) v) {
                    out.element("", n, NS, ValueTexts.formatBinary(b));
                }
                break;
            case Decimal:
                for (java.math.BigDecimal d : (java.math.BigDecimal[]) v) {
                    out.element("", n, NS, DecimalTexts.format(d));
                }
                break;
            default:
                for (Instance t : (Instance[]) v) {
                    ref(x, def, t);
                }
                break;
        }
    }
}
