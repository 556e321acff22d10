package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.XmlNames.NS;
import static com.velmora.tessara.kdmreplica.XmlNames.XS;
import static com.velmora.tessara.kdmreplica.XmlNames.XSI;

import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collection;
import java.util.HashMap;
import java.util.IdentityHashMap;
import java.util.List;
import javax.xml.stream.XMLStreamConstants;

/**
 * Reads replica documents (the shape {@link XmlWriter} writes) into a new replica or into an
 * existing one, through {@link Staging}: on any error the target is unchanged.
 *
 * <p>Schema: a new replica takes the {@code xs:schema} embedded as the document's first child,
 * or else the local file named by the document's {@code xsi:schemaLocation} for the replica
 * namespace, confined to the document's own folder and the schema folder
 * ({@link SchemaLocations#confined}; URLs are refused unread). Locations for other namespaces are ignored. Populating an existing replica
 * reads no schema: its classes must be known, an embedded schema is skipped.
 *
 * <p>Instances without {@code state} are loaded unchanged; {@code state} gives created, modified
 * or deleted. Values are loaded as written: the reader does not apply attribute lengths (a
 * document may hold values longer than the lengths of the schema it is read with, and stays
 * readable), {@link Replica#commit} refuses such values until they are mended; the "validate"
 * feature checks the whole document against the replica's schema.
 */
final class XmlReader {
    private final Staging st;
    private final Replica target;
    private final XmlInput.In in;
    private final Keys keys = new Keys();
    private final Pending refs = new Pending();

    /**
     * The instances of the document by key. Keys of the form the writer makes ("i" and a number
     * from 1 without leading zeros) are found by their number in an array, counted from the first
     * such key (a document's second part starts far from 1), as long as the numbers stay below
     * twice the count of keys (plus a margin) past it; every other key is found in a map.
     */
    private static final class Keys {
        private Instance[] byNumber = new Instance[1024];
        private int count;
        /** The number of the key at {@code byNumber[0]}: the first key of the writer's form; -1 before it. */
        private int first = -1;
        private final HashMap<String, Instance> others = new HashMap<>();

        /** The number of a key of the writer's form, or -1. */
        private static int number(String key) {
            int n = key.length();
            if (n < 2 || n > 10 || key.charAt(0) != 'i' || key.charAt(1) == '0') {
                return -1;
            }
            int v = 0;
            for (int i = 1; i < n; i++) {
                char c = key.charAt(i);
                if (c < '0' || c > '9') {
                    return -1;
                }
                v = v * 10 + (c - '0');
            }
            return v;
        }

        /** {@link #number(String)} of a key given as the ASCII bytes {@code b[from .. from + n)}. */
        static int number(byte[] b, int from, int n) {
            if (n < 2 || n > 10 || b[from] != 'i' || b[from + 1] == '0') {
                return -1;
            }
            int v = 0;
            for (int i = from + 1; i < from + n; i++) {
                int c = b[i];
                if (c < '0' || c > '9') {
                    return -1;
                }
                v = v * 10 + (c - '0');
            }
            return v;
        }

        /** The index of a key's {@link #number} in {@link #byNumber} (when it is that long), or -1. */
        private int index(int n) {
            return n >= 0 && n >= first && first >= 0 ? n - first : -1;
        }

        /** A key's text: {@code key}, or when that is null, the one of the writer's form its number {@code n} says. */
        private static String text(int n, String key) {
            return key != null ? key : "i" + n;
        }

        /** {@link #add(String, Instance)} of a key given by its {@link #number} and, unless that says it, its text. */
        boolean add(int n, String key, Instance x) {
            if (first < 0) {
                first = n;
            }
            int k = index(n);
            if (k >= byNumber.length && k < 2L * count + 1024) {
                byNumber = Arrays.copyOf(byNumber, Math.max(k + 1, byNumber.length + (byNumber.length >> 1)));
            }
            if (k >= 0 && k < byNumber.length) {
                // a key may have gone to the map before the array reached its number
                if (byNumber[k] != null || !others.isEmpty() && others.containsKey(text(n, key))) {
                    return false;
                }
                byNumber[k] = x;
            } else if (others.putIfAbsent(text(n, key), x) != null) {
                return false;
            }
            count++;
            return true;
        }

        /** The instance of a key given by its {@link #number} (-1: none) and, unless that says it, its text. */
        Instance get(int n, String key) {
            int k = index(n);
            Instance x = k >= 0 && k < byNumber.length ? byNumber[k] : null;
            return x != null || others.isEmpty() ? x : others.get(text(n, key));
        }

        Instance get(RefKey key) {
            return get(key.number, key.key);
        }
    }

    /** One reference as read: the key (and its number, {@link Keys#number}) and where it stands. */
    private static final class RefKey {
        final String key;
        final int number;
        final int line;
        final int column;

        RefKey(String key, int number, int line, int column) {
            this.key = key;
            this.number = number;
            this.line = line;
            this.column = column;
        }
    }

    /**
     * The relationship values waiting for their targets' keys to be known, in document order, in
     * arrays rather than objects (a large document holds many): one entry per value, a single
     * one by its key's number, a multi-valued one by its keys.
     */
    private static final class Pending {
        int count;
        Instance[] from = new Instance[16];
        int[] position = new int[16];
        int[] number = new int[16];
        int[] line = new int[16];
        int[] column = new int[16];
        /**
         * null for a single value whose key is of the writer's form (its number says it all), the
         * key of any other single value, the {@code RefKey[]} of a multi-valued one.
         */
        Object[] keys = new Object[16];

        void add(Instance x, int p, RefKey[] k) {
            add(x, p, -1, 0, 0, k);
        }

        /** Adds a single value: its key's number, its place, and its key when the number does not say it. */
        void add(Instance x, int p, int n, int l, int c, Object k) {
            if (count == from.length) {
                int size = 2 * count;
                from = Arrays.copyOf(from, size);
                position = Arrays.copyOf(position, size);
                number = Arrays.copyOf(number, size);
                line = Arrays.copyOf(line, size);
                column = Arrays.copyOf(column, size);
                keys = Arrays.copyOf(keys, size);
            }
            from[count] = x;
            position[count] = p;
            number[count] = n;
            line[count] = l;
            column[count] = c;
            keys[count++] = k;
        }

        void addAll(Pending o) {
            for (int i = 0; i < o.count; i++) {
                add(o.from[i], o.position[i], o.number[i], o.line[i], o.column[i], o.keys[i]);
            }
        }

        /** The key of entry i, a single value's. */
        RefKey keyOf(int i) {
            return new RefKey(Keys.text(number[i], (String) keys[i]), number[i], line[i], column[i]);
        }
    }

    /**
     * Values of a multi-valued attribute being collected for one instance, reused from instance
     * to instance: numbers, dates and booleans in 64 bits each ({@link #scalar}), the others as
     * objects.
     */
    private static final class Collect {
        /** The number of the instance whose values these are ({@link #instanceNumber}). */
        int instance = -1;
        int count;
        long[] longs = new long[8];
        /** Room for the scalars in their list's form. */
        int[] ints = new int[8];
        double[] doubles = new double[8];
        boolean[] booleans = new boolean[8];
        final ArrayList<Object> items = new ArrayList<>();
        boolean nil;

        void start(int instance) {
            this.instance = instance;
            count = 0;
            items.clear();
            nil = false;
        }

        void add(long v) {
            if (count == longs.length) {
                longs = Arrays.copyOf(longs, 2 * count);
            }
            longs[count++] = v;
        }

        void add(Object v) {
            items.add(v);
            count++;
        }

        /** The stored form of a scalar of type t. */
        static Object stored(AttributeType t, long v) {
            switch (t) {
                case Integer: return (int) v;
                case Double: return Double.longBitsToDouble(v);
                case Boolean: return v != 0;
                default: return v;
            }
        }

        /**
         * The collected scalars of type t as the list's pool holds them: in room reused (its first
         * {@link #count}), or with {@code copy} in an array of just them.
         */
        Object elements(AttributeType t, boolean copy) {
            int n = count;
            switch (t) {
                case Integer: {
                    int[] a = copy || ints.length < n ? new int[n] : ints;
                    for (int i = 0; i < n; i++) {
                        a[i] = (int) longs[i];
                    }
                    return copy ? a : (ints = a);
                }
                case Double: {
                    double[] a = copy || doubles.length < n ? new double[n] : doubles;
                    for (int i = 0; i < n; i++) {
                        a[i] = Double.longBitsToDouble(longs[i]);
                    }
                    return copy ? a : (doubles = a);
                }
                case Boolean: {
                    boolean[] a = copy || booleans.length < n ? new boolean[n] : booleans;
                    for (int i = 0; i < n; i++) {
                        a[i] = longs[i] != 0;
                    }
                    return copy ? a : (booleans = a);
                }
                default:
                    return copy ? Arrays.copyOf(longs, n) : longs;
            }
        }
    }

    /**
     * One model's instances of one part of a document read in two parts (row r: the part's r-th
     * instance of the model that is not deleted, the model's row {@link #base} + r): their text
     * identifiers as UTF-8, row r's {@code ids[idOffsets[r] .. idOffsets[r + 1])} (empty: none, or
     * one filed on its own), filed in one pass ({@link #fileIds(Collection)}); of the second part, also their
     * values, in columns of their own, added to the model's at the join.
     */
    private static final class Shadow {
        final Model model;
        final Column[] columns;
        int rows;
        /** The model's row of row 0. */
        int base;
        byte[] ids = new byte[1 << 12];
        int[] idOffsets = new int[64];

        Shadow(Model model) {
            this.model = model;
            this.columns = new Column[model.alignedTo.length];
        }

        /** A new row, with its identifier; false when that is not a text UTF-8 holds (none, a binary, empty, odd). */
        boolean newRow(Object id) {
            byte[] b = id instanceof String && !((String) id).isEmpty() && Utf8Columns.unpairedAt((String) id) < 0
                    ? ((String) id).getBytes(StandardCharsets.UTF_8) : null;
            return newRow(b == null ? new byte[0] : b, 0, b == null ? 0 : b.length) && b != null;
        }

        /** A new row, with the identifier whose UTF-8 is {@code b[from .. from + n)} (n = 0: none). */
        boolean newRow(byte[] b, int from, int n) {
            int r = rows++;
            if (r + 2 > idOffsets.length) {
                idOffsets = Arrays.copyOf(idOffsets, 2 * idOffsets.length);
            }
            int at = idOffsets[r];
            if (n > ids.length - at) {
                ids = Arrays.copyOf(ids, (int) Math.min(Integer.MAX_VALUE - 16, Math.max((long) at + n,
                        2L * ids.length)));
            }
            System.arraycopy(b, from, ids, at, n);
            idOffsets[r + 1] = at + n;
            return true;
        }

        Column column(int p) {
            Column c = columns[p];
            return c != null ? c : (columns[p] = Column.of(model.alignedTo[p]));
        }

        /** Puts the rows in the model's columns from row {@link #base}. */
        void appendTo() {
            for (int p = 0; p < columns.length; p++) {
                if (columns[p] != null) {
                    model.column(p).appendRows(base, columns[p], rows);
                }
            }
        }
    }

    /**
     * Texts one after another in one array, for the many keys that a large document's second part
     * keeps until the join: no String each waits in the heap, for the collector to copy.
     */
    private static final class Texts {
        private char[] chars = new char[1 << 12];
        private int used;
        private int[] ends = new int[64];
        private int count;

        /** Adds a text; returns its index. */
        int add(String t) {
            int n = t.length();
            if (n > chars.length - used) {
                chars = Arrays.copyOf(chars, (int) Math.min(Integer.MAX_VALUE - 16, Math.max((long) used + n,
                        2L * chars.length)));
            }
            t.getChars(0, n, chars, used);
            used += n;
            if (count == ends.length) {
                ends = Arrays.copyOf(ends, 2 * count);
            }
            ends[count] = used;
            return count++;
        }

        String get(int i) {
            int from = i == 0 ? 0 : ends[i - 1];
            return new String(chars, from, ends[i] - from);
        }
    }

    /**
     * The instances of a document's second part ({@link SplitRead}), made apart in document
     * order, each with its state read (in its state field) and the identifier and key adding it
     * needs; the values of those not deleted wait in their model's {@link Shadow}.
     */
    private static final class Drafts {
        final ArrayList<Instance> made = new ArrayList<>();
        /** By instance, its identifier when its {@link Shadow} does not hold it: j for {@code ids} j; else -1. */
        private int[] id = new int[64];
        /** By instance, its key: -1 none, n >= 0 the number of a key of the writer's form, -2 - j text j of {@link #keyTexts}. */
        private int[] key = new int[64];
        private final ArrayList<Object> ids = new ArrayList<>();
        private final Texts keyTexts = new Texts();
        final IdentityHashMap<Model, Shadow> shadows = new IdentityHashMap<>();

        /**
         * Adds an instance, with its identifier unless its shadow holds it ({@code i} null), and its
         * key: its {@link Keys#number} n, or when that is -1 its text k (null: no key).
         */
        void add(Instance x, Object i, int n, String k) {
            int at = made.size();
            made.add(x);
            if (at == id.length) {
                id = Arrays.copyOf(id, 2 * at);
                key = Arrays.copyOf(key, 2 * at);
            }
            id[at] = i == null ? -1 : ids.size();
            if (i != null) {
                ids.add(i);
            }
            key[at] = n >= 0 ? n : k == null ? -1 : -2 - keyTexts.add(k);
        }

        /** Instance {@code at}'s identifier when its shadow does not hold it; else null. */
        Object id(int at) {
            return id[at] < 0 ? null : ids.get(id[at]);
        }

        /** The (instance, identifier) pairs of the live instances whose identifiers no shadow holds. */
        ArrayList<Object> liveIds() {
            ArrayList<Object> pairs = new ArrayList<>();
            for (int i = 0, n = made.size(); i < n; i++) {
                Instance x = made.get(i);
                Object id = id(i);
                if (id != null && !x.deleted()) {
                    pairs.add(x);
                    pairs.add(id);
                }
            }
            return pairs;
        }

        /** Adds instance {@code at}'s key, if it has one, to {@code keys}; false when the key is taken. */
        boolean addKey(int at, Keys keys) {
            int k = key[at];
            return k == -1 || keys.add(Math.max(k, -1), k >= 0 ? null : keyTexts.get(-2 - k), made.get(at));
        }
    }

    /** The second part's instances, when this reader reads one; null when it adds to {@link #st}. */
    private final Drafts drafts;

    // The instance being read.
    /** Its number in this read, from 1. */
    private int instanceNumber;
    /** Its row in the columns that take its values directly: its model's, or its model's {@link Shadow}. */
    private int row;
    /**
     * Of the first part of a read in two parts: the text identifiers of its live instances by
     * model, as UTF-8, and (instance, identifier) pairs of the others, filed when the part is read
     * ({@link #fileIds(Collection)}); null in a read in one part, which files each identifier as it is read.
     */
    private final IdentityHashMap<Model, Shadow> firstIds;
    private final ArrayList<Object> laterIds = new ArrayList<>();
    /** The class name of the last instance read and its model. */
    private String lastClass;
    private Model lastModel;
    /** Its model's {@link Shadow}, for an instance of a second part that is not deleted; else null. */
    private Shadow shadow;
    /** By layout position: the number of the last instance given a single value there. */
    private int[] given = new int[0];
    /** By layout position: the values of a multi-valued attribute being collected. */
    private Collect[] collects = new Collect[0];

    private XmlReader(Staging st, XmlInput.In in) {
        this.st = st;
        this.target = st.replica();
        this.in = in;
        this.drafts = null;
        this.firstIds = in.split != null ? new IdentityHashMap<>() : null;
    }

    private XmlReader(Replica target, XmlInput.In in) {
        this.st = null;
        this.target = target;
        this.in = in;
        this.drafts = new Drafts();
        this.firstIds = null;
    }

    /** A reader of the second part of a document, read into instances of {@code target}'s models. */
    static XmlReader part(Replica target, XmlInput.In in) {
        return new XmlReader(target, in);
    }

    // ---------------------------------------------------------------- entry points

    /** {@code Replica.readFromXmlString} / {@code readFromXmlFile}. */
    static Replica read(XmlInput.Src src) {
        Replica r = new Replica(Names.generate("Replica"));
        load(r, src, true);
        r.settled();
        return r;
    }

    /** {@code Replica.populatesFromXmlString} / {@code populatesFromXmlFile}. */
    static void populate(Replica r, XmlInput.Src src) {
        load(r, src, false);
    }

    /**
     * Reads the document by the replica's own parser; one it declines, or fails to read, is read
     * again by the JDK's, whose outcome, error and place included, is the document's: in two
     * parts when the own parser found nothing wrong with the document, else (and when the parts
     * fail) in one.
     */
    private static void load(Replica r, XmlInput.Src src, boolean fresh) {
        Progress.Tracker[] progress = new Progress.Tracker[1]; // one for every read: its figures only grow
        try {
            load(r, src, fresh, true, true, progress);
            return;
        } catch (Utf8Parser.Declined e) {
            if (!e.fault) {
                try {
                    load(r, src, fresh, true, false, progress);
                    return;
                } catch (SplitRead.Failed f) {
                    // read again in one part, below
                }
            }
        }
        load(r, src, fresh, false, false, progress);
    }

    private static void load(Replica r, XmlInput.Src src, boolean fresh, boolean split, boolean own,
            Progress.Tracker[] progress) {
        try (Staging st = new Staging(r)) {
            try (XmlInput.In in = src.open(split, own)) {
                if (progress[0] == null) {
                    progress[0] = Progress.start(in.scan.total);
                }
                try {
                    new XmlReader(st, in).document(src, fresh, progress[0]);
                } catch (RuntimeException e) {
                    // a failure of a read in two parts may come of the split, one of the own parser is
                    // worded by the JDK's: never a stop or an interrupt
                    if (e instanceof Progress.Stopped || Thread.currentThread().isInterrupted()) {
                        throw e;
                    }
                    if (in.r instanceof Utf8Parser) {
                        throw e instanceof Utf8Parser.Declined ? e : new Utf8Parser.Declined("the read failed", true, e);
                    }
                    if (in.split == null || e instanceof SplitRead.Failed) {
                        throw e;
                    }
                    throw new SplitRead.Failed(e);
                }
            }
            if (Replica.getFeature("validate")) {
                XmlValidation.validate(src, XmlValidation.compileSchema(XsdWriter.text(r)), r);
            }
            st.finish();
            if (!fresh) {
                Changes.replicaChanged(r, ChangeEvent.Kind.DOCUMENT_READ);
            }
        }
    }

    // ---------------------------------------------------------------- document

    private void document(XmlInput.Src src, boolean fresh, Progress.Tracker progress) {
        int e = in.nextTag("the prolog");
        if (e != XMLStreamConstants.START_ELEMENT || !in.is(NS, "replica")) {
            throw in.fail("the document element is " + (e == XMLStreamConstants.START_ELEMENT ? in.qname()
                    + " in namespace '" + in.nsOf() + "'" : "missing") + "; a replica document has the element"
                    + " 'replica' in namespace '" + NS + "'");
        }
        if (in.split != null) {
            in.split.documentElement(in.r);
        }
        String name = null;
        String location = null;
        int locLine = in.line();
        int locColumn = in.column();
        for (int i = 0; i < in.r.getAttributeCount(); i++) {
            String ns = in.r.getAttributeNamespace(i);
            String n = in.r.getAttributeLocalName(i);
            String v = in.r.getAttributeValue(i);
            if (XSI.equals(ns)) {
                if (n.equals("schemaLocation")) {
                    location = schemaLocation(v);
                } else if (!n.equals("noNamespaceSchemaLocation")) {
                    throw in.fail("attribute '" + in.attrName(i) + "' is not expected on the document element");
                }
            } else if (ns != null && !ns.isEmpty()) {
                throw in.fail("attribute '" + in.attrName(i) + "' is not expected on the document element");
            } else if (n.equals("name")) {
                name = v;
            } else if (n.equals("nameEsc")) {
                name = unescape(n, v);
            } else if (n.equals("format")) {
                if (!v.strip().equals(XmlNames.FORMAT)) {
                    throw in.fail("the document is in format '" + XmlNames.clip(v) + "'; this reader knows format "
                            + XmlNames.FORMAT);
                }
            } else {
                throw in.fail("attribute '" + n + "' is not expected on the document element");
            }
        }
        e = in.nextTag("the document element");
        boolean schemaRead = false;
        if (e == XMLStreamConstants.START_ELEMENT && in.is(XS, "schema")) {
            if (fresh) {
                XsdReader x = XsdReader.embedded();
                x.parseSchema(in);
                x.apply(st);
                schemaRead = true;
            } else {
                in.skip();
            }
            e = in.nextTag("the document element");
        }
        if (fresh) {
            if (!schemaRead) {
                if (location == null) {
                    throw new XmlDocumentException(in.source, locLine, locColumn, "the document has no schema: it"
                            + " embeds no xs:schema and names no schema location (xsi:schemaLocation for namespace '"
                            + NS + "')", null);
                }
                Path file;
                try {
                    file = SchemaLocations.confined(location, src.file == null ? null : src.file.getParent(),
                            Replica.schemaFolder);
                } catch (IllegalArgumentException x) {
                    throw new XmlDocumentException(in.source, locLine, locColumn, x.getMessage(), x);
                }
                XsdReader x = XsdReader.forFile(file);
                x.parseDocument(XmlInput.Src.ofFile("XSD", file.toString(), "readFromXml"));
                x.apply(st);
            }
            st.schemaDone();
            target.name = name != null ? name : target.name;
            target.schemaLocation = location != null ? location : "";
        }
        SplitRead split = in.split;
        if (split == null) {
            instances(e, () -> progress.at(in.seen()));
        } else {
            split.start(target);
            instances(e, () -> progress.at(in.seen() + split.done()));
            // the second part's thread adds its rows after this part's (joinPart) while this one files identifiers
            split.firstRead((second, placed) -> joinPart((XmlReader) second, placed));
            roomForBoth(firstIds.values(), split);
            fileIds(firstIds.values());
            fileIds(laterIds);
            XmlReader second = (XmlReader) split.placed(progress);
            if (second != null) {
                fileIds(second.drafts.shadows.values());
                split.second(progress);
                fileIds(second.drafts.liveIds());
            }
        }
        resolve();
        progress.end();
    }

    /**
     * Files the identifiers of new rows, each shadow's texts in one pass (its rows' places known).
     * An identifier held twice fails the read in two parts (the read in one part names it and its
     * place).
     */
    private static void fileIds(Collection<Shadow> shadows) {
        for (Shadow h : shadows) {
            if (h.model.ids.putAllUtf8(h.base, h.ids, h.idOffsets, h.rows) != null) {
                throw new SplitRead.Failed(null);
            }
        }
    }

    /**
     * Before the first part's identifiers are filed: room in each model's identifiers for its rows
     * of both parts, the second's guessed from the first's by their bytes, so that filing the
     * second's does not rehash the first's (a wrong guess costs a rehash or some spare room).
     */
    private static void roomForBoth(Collection<Shadow> shadows, SplitRead split) {
        double scale = (double) (split.size - split.at) / Math.max(1, split.at);
        for (Shadow h : shadows) {
            h.model.ids.reserve((int) Math.min(Integer.MAX_VALUE - 16, h.base + h.rows + h.rows * scale));
        }
    }

    /** Files the identifiers of the (instance, identifier) pairs of {@code others}, instances in their rows. */
    private static void fileIds(ArrayList<Object> others) {
        for (int i = 0; i < others.size(); i += 2) {
            Instance x = (Instance) others.get(i);
            x.model.changeId(x, others.get(i + 1));
        }
    }

    /** Reads the second part of a document: the instances after its document element's start tag, to the end. */
    void secondPart(Runnable each) {
        in.nextTag("the prolog");
        instances(in.nextTag("the document element"), each);
    }

    /** Reads instances from the event {@code e} to the end of the document, running {@code each} after each. */
    private void instances(int e, Runnable each) {
        while (e == XMLStreamConstants.START_ELEMENT) {
            instance();
            each.run();
            e = in.nextTag("the document element");
        }
        if (in.nextTag("the end of the document") != XMLStreamConstants.END_DOCUMENT) {
            throw in.fail("element " + in.qname() + " after the document element");
        }
    }

    /**
     * Adds the instances of a document's second part after this part's, with their keys, values
     * and references, on the second part's thread once this part is read (while the caller files
     * this part's identifiers): adds the instances to their models' sets, runs {@code placed}
     * (the caller files their identifiers from then on), then adds their values. Rows enter a
     * model's set before their identifiers and values, so that a rollback at any point takes
     * them all out.
     */
    void joinPart(XmlReader second, Runnable placed) {
        Drafts d = second.drafts;
        for (Shadow h : d.shadows.values()) { // the rows before this part's: its own follow them
            h.base = h.model.instances.count;
        }
        // a key or identifier used twice fails the join: the one-part read names it and its place
        for (int i = 0, n = d.made.size(); i < n; i++) {
            Instance x = d.made.get(i);
            byte state = x.state();
            boolean deleted = (state & Instance.DELETED) != 0;
            st.add(x, deleted ? d.id(i) : null, (state & Instance.CREATED) != 0, (state & Instance.MODIFIED) != 0,
                    deleted);
            if (!d.addKey(i, keys)) {
                throw new SplitRead.Failed(null);
            }
        }
        placed.run();
        for (Shadow h : d.shadows.values()) {
            h.appendTo();
        }
        refs.addAll(second.refs);
    }

    /** The location named for the replica namespace in an {@code xsi:schemaLocation}, decoded; or null. */
    private String schemaLocation(String v) {
        List<String> t = XmlNames.tokens(v);
        for (int i = 0; i + 1 < t.size(); i += 2) {
            if (NS.equals(t.get(i))) {
                try {
                    return SchemaLocations.decodeLocation(t.get(i + 1));
                } catch (IllegalArgumentException x) {
                    throw in.fail(x.getMessage(), x);
                }
            }
        }
        return null;
    }

    private String unescape(String attr, String v) {
        try {
            return XmlNames.unescape(v);
        } catch (IllegalArgumentException x) {
            throw in.fail("attribute '" + attr + "': " + x.getMessage(), x);
        }
    }

    // ---------------------------------------------------------------- instances

    private void instance() {
        String cls = in.r.getLocalName();
        if (!NS.equals(in.nsOf())) {
            throw in.fail("element " + in.qname() + " (namespace '" + in.nsOf() + "') is not an instance of the"
                    + " replica namespace");
        }
        // the parser gives one String per name: instances of one class come in runs
        Model m = cls == lastClass ? lastModel : target.models.byName.get(cls);
        if (m == null) {
            throw in.fail("unknown class '" + cls + "': replica '" + target.name + "' has no such class");
        }
        javax.xml.stream.Location at = in.r.getLocation();
        int line = at.getLineNumber();
        int column = at.getColumnNumber();
        boolean keyed = false;
        int keyNumber = -1; // the key's Keys.number; its text is made only when that does not say it
        String key = null;
        Object id = null;
        int idAt = -1; // the attribute 'id' while its value is held as plain bytes: shadows take them as they are
        boolean created = false;
        boolean modified = false;
        boolean deleted = false;
        for (int i = 0; i < in.r.getAttributeCount(); i++) {
            String ns = in.r.getAttributeNamespace(i);
            String n = in.r.getAttributeLocalName(i);
            if (ns != null && !ns.isEmpty()) {
                throw in.fail("attribute '" + in.attrName(i) + "' is not expected on an instance of '" + cls + "'");
            }
            int held = in.heldLength(i);
            switch (n) {
                case "key":
                    keyed = true;
                    keyNumber = held >= 0 ? Keys.number(in.heldBytes(), in.heldFrom(i), held) : -1;
                    key = keyNumber >= 0 ? null : in.r.getAttributeValue(i);
                    keyNumber = keyNumber >= 0 ? keyNumber : Keys.number(key);
                    break;
                case "id":
                    idAt = held > 0 ? i : -1;
                    id = held > 0 ? null : in.r.getAttributeValue(i);
                    break;
                case "idEsc":
                    idAt = -1;
                    id = unescape(n, in.r.getAttributeValue(i));
                    break;
                case "idBin":
                    idAt = -1;
                    try {
                        id = ValueTexts.parseBinary(in.r.getAttributeValue(i));
                    } catch (IllegalArgumentException x) {
                        throw in.fail("instance of '" + cls + "': identifier idBin " + x.getMessage(), x);
                    }
                    break;
                case "state":
                    for (String s : XmlNames.tokens(in.r.getAttributeValue(i))) {
                        switch (s) {
                            case "created": created = true; break;
                            case "modified": modified = true; break;
                            case "deleted": deleted = true; break;
                            default:
                                throw in.fail("instance of '" + cls + "': state '" + XmlNames.clip(s) + "' is not"
                                        + " created, modified or deleted");
                        }
                    }
                    break;
                default:
                    throw in.fail("attribute '" + n + "' is not expected on an instance of '" + cls + "' (known: key,"
                            + " id, idEsc, idBin, state)");
            }
        }
        lastClass = cls;
        lastModel = m;
        Instance x;
        shadow = null;
        Shadow ids = drafts != null ? (deleted ? null : drafts.shadows.computeIfAbsent(m, Shadow::new))
                : firstIds != null && !deleted ? firstIds.computeIfAbsent(m, Shadow::new) : null;
        if (ids != null && ids.rows == 0 && drafts == null) {
            ids.base = m.instances.count;
        }
        // an identifier a shadow takes is filed from it once the part is read; any other goes as an object
        boolean shadowed = ids != null && (idAt >= 0 ? ids.newRow(in.heldBytes(), in.heldFrom(idAt),
                in.heldLength(idAt)) : ids.newRow(id));
        id = shadowed ? null : idAt >= 0 ? in.r.getAttributeValue(idAt) : id;
        if (drafts != null) {
            // its values wait in its model's shadow columns; a deleted instance keeps its own
            x = new Instance(m, deleted ? m.alignedTo.length : 0);
            x.state((byte) ((created ? Instance.CREATED : 0) | (modified ? Instance.MODIFIED : 0)
                    | (deleted ? Instance.DELETED : 0)));
            if (!deleted) {
                x.values(null);
                shadow = ids;
                row = shadow.rows - 1;
            }
            drafts.add(x, id, keyed ? keyNumber : -1, key);
        } else {
            Object later = ids != null ? id : null; // an identifier filed once the part is read
            try {
                // a live instance's values go to its model's columns: only a deleted one needs its own
                x = st.add(new Instance(m, deleted ? m.alignedTo.length : 0), ids != null ? null : id, created, modified,
                        deleted);
            } catch (IllegalArgumentException ex) {
                throw new XmlDocumentException(in.source, line, column, ex.getMessage(), ex);
            }
            row = x.pos;
            if (later != null) {
                laterIds.add(x);
                laterIds.add(later);
            }
        }
        if (keyed && !keys.add(keyNumber, key, x)) {
            throw new XmlDocumentException(in.source, line, column, "instance of '" + cls + "': key '"
                    + XmlNames.clip(Keys.text(keyNumber, key)) + "' is used twice in the document", null);
        }
        instanceNumber++;
        values(x, m, cls);
    }

    private void values(Instance x, Model m, String cls) {
        AttributeDef[] layout = m.alignedTo;
        AttributeDef[] named = m.classDef.layout;
        if (given.length < layout.length) {
            given = new int[layout.length];
            collects = Arrays.copyOf(collects, layout.length);
        }
        boolean multi = false;
        int expected = 0; // values come in layout order when written by this package: try that first
        while (in.nextTag("instance of", cls) == XMLStreamConstants.START_ELEMENT) {
            String n = in.r.getLocalName();
            int p = -1;
            if (NS.equals(in.nsOf())) {
                p = expected < named.length && named[expected].name.equals(n) ? expected : m.classDef.positionOf(n);
            }
            if (p < 0) {
                throw in.fail("class '" + cls + "' has no attribute '" + n + "'"
                        + (NS.equals(in.nsOf()) ? "" : " in namespace '" + in.nsOf() + "'"));
            }
            AttributeDef def = layout[p];
            expected = def.multi ? p : p + 1;
            if (!def.multi) {
                if (given[p] == instanceNumber) {
                    throw in.fail("attribute '" + def.qualifiedName() + "' is single-valued but is given more than"
                            + " one value");
                }
                given[p] = instanceNumber;
                item(x, def, p, null);
                continue;
            }
            Collect c = collects[p];
            if (c == null) {
                c = collects[p] = new Collect();
            }
            if (c.instance != instanceNumber) {
                c.start(instanceNumber);
                multi = true;
            }
            item(x, def, p, c);
            if (c.nil && c.count > 0) {
                throw in.fail("attribute '" + def.qualifiedName() + "': an empty value (xsi:nil) cannot stand beside"
                        + " other values");
            }
        }
        for (int p = 0; multi && p < layout.length; p++) {
            Collect c = collects[p];
            if (c != null && c.instance == instanceNumber) {
                store(x, layout[p], p, c);
            }
        }
    }

    /**
     * The column that takes the value of {@code x} at layout position {@code p} directly, at row
     * {@link #row}: its model's (a live instance; not when the column has an index, which a value
     * passes through {@link Instance#put}) or its shadow's; null when x keeps its own values.
     */
    private Column direct(Instance x, int p) {
        if (shadow != null) {
            return shadow.column(p);
        }
        if (x.values() != null) {
            return null;
        }
        Column c = x.model.column(p);
        return c.index == null ? c : null;
    }

    /** Stores a value (stored form) of the instance being read. */
    private void put(Instance x, int p, Object stored) {
        Column c = direct(x, p);
        if (c != null) {
            c.set(row, stored);
        } else {
            x.put(p, stored);
        }
    }

    /**
     * Reads one value element (the reader is on its start tag and ends on its end tag) and stores
     * it: a single value in the instance's column, unboxed where its type allows; one of a
     * multi-valued attribute in {@code c}. An xsi:nil adds nothing to {@code c}. A relationship
     * value whose target is read already is stored as it; any other waits for {@link #resolve}.
     */
    private void item(Instance x, AttributeDef def, int p, Collect c) {
        String esc = null;
        String bits = null;
        String ref = null;
        refNumber = -1;
        boolean nil = false;
        for (int i = 0; i < in.r.getAttributeCount(); i++) {
            String ns = in.r.getAttributeNamespace(i);
            String n = in.r.getAttributeLocalName(i);
            if (XSI.equals(ns) && n.equals("nil")) {
                try {
                    nil = ValueTexts.parseBoolean(in.r.getAttributeValue(i));
                } catch (IllegalArgumentException x2) {
                    throw in.fail("xsi:nil of '" + def.qualifiedName() + "': " + x2.getMessage(), x2);
                }
            } else if ((ns == null || ns.isEmpty()) && n.equals("esc") && def.type == AttributeType.String) {
                esc = in.r.getAttributeValue(i);
            } else if ((ns == null || ns.isEmpty()) && n.equals("bits") && def.type == AttributeType.Double) {
                bits = in.r.getAttributeValue(i);
            } else if ((ns == null || ns.isEmpty()) && n.equals("ref") && def.type == AttributeType.Relationship) {
                int held = in.heldLength(i);
                refNumber = held >= 0 ? Keys.number(in.heldBytes(), in.heldFrom(i), held) : -1;
                ref = refNumber >= 0 ? null : in.r.getAttributeValue(i); // no text made for a key its number says
            } else {
                throw in.fail("attribute '" + in.attrName(i) + "' is not expected on the value of '"
                        + def.qualifiedName() + "' (" + def.type + ")");
            }
        }
        if (nil) {
            if (c == null) {
                throw in.fail("attribute '" + def.qualifiedName() + "' is single-valued: xsi:nil (an empty array) is"
                        + " only for multi-valued attributes; leave the element out for no value");
            }
            if (c.count > 0 || c.nil) {
                throw in.fail("attribute '" + def.qualifiedName() + "': an empty value (xsi:nil) cannot stand beside"
                        + " other values");
            }
            c.nil = true;
            String t = in.valueText(def);
            if (!t.isEmpty() || esc != null || ref != null || refNumber >= 0 || bits != null) {
                throw in.fail("attribute '" + def.qualifiedName() + "': an element with xsi:nil has no content");
            }
            return;
        }
        javax.xml.stream.Location at = in.r.getLocation();
        int line = at.getLineNumber();
        int column = at.getColumnNumber();
        // values are read from the characters, without a String (but for texts a column cannot take as they are)
        in.valueChars(def);
        // at most one of them is given: each belongs to one type, and the loop above refuses the others
        String given = esc != null ? esc : bits != null ? bits : ref;
        try {
            Reading.of(def.type).read(this, x, def, p, c, c == null ? direct(x, p) : null, given, line, column);
        } catch (IllegalArgumentException ex) {
            if (ex instanceof XmlDocumentException || ex instanceof LimitExceededException) {
                throw ex; // a column past its limit names the attribute itself, as a value stored apart does
            }
            throw new XmlDocumentException(in.source, line, column, "instance " + x.describe() + ": attribute '"
                    + def.qualifiedName() + "': " + ex.getMessage(), ex);
        }
    }

    /**
     * How the characters of a value element are read and stored, by kind of type; {@code given} is
     * the value's 'bits', 'esc' or 'ref' attribute, or null. Each kind is a class of its own, called
     * from one place: the JIT then compiles each kind's reading apart instead of all of them into
     * {@link #item}, whose one compilation took over a second of processor time in a process
     * reading a million rows cold.
     */
    private enum Reading {
        SCALAR {
            @Override
            void read(XmlReader r, Instance x, AttributeDef def, int p, Collect c, Column to, String given, int line,
                    int column) {
                long v = r.scalar(def.type, given);
                if (def.checks != null) {
                    r.checked(x, def, c, Collect.stored(def.type, v), line, column);
                }
                if (c != null) {
                    c.add(v);
                } else if (to != null) {
                    r.putScalar(to, v);
                } else {
                    x.put(p, Collect.stored(def.type, v));
                }
            }
        },
        BINARY {
            @Override
            void read(XmlReader r, Instance x, AttributeDef def, int p, Collect c, Column to, String given, int line,
                    int column) {
                int n = r.in.charCount;
                if (c == null && to != null && def.checks == null && n <= 1 << 16) { // decoded into the room for texts, then stored
                    int bytes = ValueTexts.decodeBase64(r.in.chars, n, r.room(n));
                    if (bytes >= 0) {
                        ((Column.Pooled) to).setElements(r.row, r.utf8, bytes);
                        return;
                    }
                }
                r.one(x, p, c, r.checked(x, def, c, ValueTexts.parseBinary(r.in.chars, n), line, column));
            }
        },
        TEXT {
            @Override
            void read(XmlReader r, Instance x, AttributeDef def, int p, Collect c, Column to, String given, int line,
                    int column) {
                if (given != null) {
                    if (r.in.charCount > 0) {
                        throw new IllegalArgumentException("a value given in 'esc' has no content");
                    }
                    r.one(x, p, c, r.checked(x, def, c, XmlNames.unescape(given), line, column));
                } else if (def.checks != null || to == null || !r.utf8(r.in.chars, r.in.charCount, (Column.Pooled) to)) {
                    r.one(x, p, c, r.checked(x, def, c, new String(r.in.chars, 0, r.in.charCount), line, column));
                }
            }
        },
        DECIMAL {
            @Override
            void read(XmlReader r, Instance x, AttributeDef def, int p, Collect c, Column to, String given, int line,
                    int column) {
                r.one(x, p, c, r.checked(x, def, c, DecimalTexts.parse(r.in.chars, r.in.charCount), line, column));
            }
        },
        REFERENCE {
            @Override
            void read(XmlReader r, Instance x, AttributeDef def, int p, Collect c, Column to, String given, int line,
                    int column) {
                if (given == null && r.refNumber < 0
                        || r.in.charCount > 0 && !new String(r.in.chars, 0, r.in.charCount).isBlank()) {
                    throw new IllegalArgumentException("a relationship value is an empty element with a 'ref'"
                            + " to the key of an instance of the document");
                }
                int n = given == null ? r.refNumber : Keys.number(given);
                if (c != null) {
                    c.add(new RefKey(Keys.text(n, given), n, line, column));
                    return;
                }
                Instance t = r.target(def, n, given); // no RefKey made for a single value
                if (t != null) {
                    r.put(x, p, t);
                } else {
                    r.refs.add(x, p, n, line, column, n >= 0 ? null : given);
                }
            }
        };

        abstract void read(XmlReader r, Instance x, AttributeDef def, int p, Collect c, Column to, String given,
                int line, int column);

        private static final Reading[] BY_TYPE = new Reading[AttributeType.values().length];

        static {
            for (AttributeType t : AttributeType.values()) {
                BY_TYPE[t.ordinal()] = t == AttributeType.Binary ? BINARY : t == AttributeType.String ? TEXT
                        : t == AttributeType.Decimal ? DECIMAL : t == AttributeType.Relationship ? REFERENCE : SCALAR;
            }
        }

        static Reading of(AttributeType t) {
            return BY_TYPE[t.ordinal()];
        }
    }

    /**
     * A single value (stored form) of {@code def}, or the next of its list {@code c}, with its
     * whitespace rule applied; refused at line:column when it breaks a facet of {@code def}.
     */
    private Object checked(Instance x, AttributeDef def, Collect c, Object v, int line, int column) {
        FacetChecks f = def.checks;
        if (f == null) {
            return v;
        }
        Object n = f.normalised(v);
        String bad = f.single(n, c == null ? -1 : c.count);
        if (bad != null) {
            throw new XmlDocumentException(in.source, line, column, "instance " + x.describe() + ": attribute '"
                    + def.qualifiedName() + "' " + bad, null);
        }
        return n;
    }

    /**
     * A number, date or boolean read from the characters, in 64 bits: an int, a long, a double's
     * raw bits, milliseconds, 1 or 0.
     */
    private long scalar(AttributeType t, String bits) {
        switch (t) {
            case Integer: return ValueTexts.parseInt(in.chars, in.charCount);
            case Long: return ValueTexts.parseLong(in.chars, in.charCount);
            case Double: return Double.doubleToRawLongBits(ValueTexts.parseDouble(in.chars, in.charCount, bits));
            case Boolean: return ValueTexts.parseBoolean(in.chars, in.charCount) ? 1 : 0;
            default: return ValueTexts.parseDate(in.chars, in.charCount);
        }
    }

    /** Stores a {@link #scalar} in its column (one without an index) at {@link #row}, unboxed. */
    private void putScalar(Column to, long v) {
        if (to instanceof Column.Ints) {
            ((Column.Ints) to).setInt(row, (int) v);
        } else if (to instanceof Column.Booleans) {
            ((Column.Booleans) to).setBoolean(row, v != 0);
        } else {
            ((Column.Longs) to).setBits(row, v);
        }
    }

    /**
     * The {@link Keys#number} of the 'ref' of the value element being read when its parser holds
     * it as bytes and its number says it (then no text of it is made); else -1.
     */
    private int refNumber = -1;

    /** Room for the UTF-8 of a text value, or the bytes of a binary one. */
    private byte[] utf8 = new byte[256];

    /** {@link #utf8}, with room for the UTF-8 of {@code n} characters. */
    private byte[] room(int n) {
        if (utf8.length < 3 * n) {
            utf8 = new byte[3 * n];
        }
        return utf8;
    }

    /**
     * Stores a text given as characters in a text column as its UTF-8; false for a text with a
     * surrogate, or a long one (the room stays small).
     */
    private boolean utf8(char[] text, int n, Column.Pooled to) {
        int bytes = n > 1 << 16 ? -1 : Utf8Columns.encodeBmp(text, n, room(n));
        if (bytes < 0) {
            return false;
        }
        to.setElements(row, utf8, bytes);
        return true;
    }

    /** A value kept as an object: stored, or collected into {@code c}. */
    private void one(Instance x, int p, Collect c, Object v) {
        if (c != null) {
            c.add(v);
        } else {
            put(x, p, v);
        }
    }

    /**
     * The instance a reference names when it is read already and of a target class; else null,
     * and the reference waits for {@link #resolve} (which names what is wrong with it).
     */
    private Instance target(AttributeDef def, int number, String key) {
        Instance t = keys.get(number, key);
        return t != null && isTarget(def, t) ? t : null;
    }

    /** The attribute and class of the last target found allowed: references to one class come in runs. */
    private AttributeDef allowedFor;
    private ClassDef allowed;

    /** The attribute last asked about, and whether every class of the replica may be its target. */
    private AttributeDef targetsOf;
    private boolean everyClass;

    /**
     * Whether {@code t} may be a target of {@code def}. When every class may be, t itself is not
     * looked at: the targets of a large document lie all over memory.
     */
    private boolean isTarget(AttributeDef def, Instance t) {
        if (def != targetsOf) {
            targetsOf = def;
            everyClass = true;
            for (Model m : target.models.items) {
                everyClass &= Values.isTarget(def.targetNames, m.classDef, target.models);
            }
        }
        if (everyClass) {
            return true;
        }
        ClassDef c = t.model.classDef;
        if (def == allowedFor && c == allowed) {
            return true;
        }
        if (!Values.isTarget(def.targetNames, c, target.models)) {
            return false;
        }
        allowedFor = def;
        allowed = c;
        return true;
    }

    private void store(Instance x, AttributeDef def, int p, Collect c) {
        int n = c.count;
        String count = def.checks == null ? null : def.checks.countObjection(n);
        if (count != null) {
            throw in.fail("instance " + x.describe() + ": attribute '" + def.qualifiedName() + "' " + count);
        }
        switch (def.type) {
            case Integer:
            case Long:
            case Double:
            case Date:
            case Boolean: {
                Column to = direct(x, p);
                if (to != null) {
                    ((Column.Pooled) to).setElements(row, c.elements(def.type, false), n);
                } else {
                    x.put(p, c.elements(def.type, true));
                }
                break;
            }
            case String:
                put(x, p, c.items.toArray(new String[0]));
                break;
            case Binary:
                put(x, p, c.items.toArray(new byte[0][]));
                break;
            case Decimal:
                put(x, p, c.items.toArray(new java.math.BigDecimal[0]));
                break;
            default: {
                RefKey[] k = c.items.toArray(new RefKey[0]);
                Instance[] targets = new Instance[n];
                for (int i = 0; i < n && (targets[i] = target(def, k[i].number, k[i].key)) != null; i++) {
                    // every target read already: stored as they are
                }
                if (n == 0 || targets[n - 1] != null) {
                    put(x, p, targets);
                } else {
                    refs.add(x, p, k);
                }
                break;
            }
        }
    }

    // ---------------------------------------------------------------- references

    /** Resolves the relationship values, checking each target against the attribute's target classes. */
    private void resolve() {
        for (int e = 0; e < refs.count; e++) {
            Instance from = refs.from[e];
            int position = refs.position[e];
            AttributeDef def = from.model.alignedTo[position];
            Object k = refs.keys[e];
            if (!(k instanceof RefKey[])) {
                Instance t = keys.get(refs.number[e], (String) k);
                from.put(position, t != null && isTarget(def, t) ? t : resolved(from, def, refs.keyOf(e)));
                continue;
            }
            RefKey[] named = (RefKey[]) k;
            Instance[] targets = new Instance[named.length];
            for (int i = 0; i < targets.length; i++) {
                targets[i] = resolved(from, def, named[i]);
            }
            from.put(position, targets);
        }
    }

    /** The target of a reference of {@code from}; a key no instance has, or one of no target class, is refused. */
    private Instance resolved(Instance from, AttributeDef def, RefKey k) {
        Instance t = keys.get(k);
        if (t == null) {
            throw new XmlDocumentException(in.source, k.line, k.column, "instance " + from.describe() + ": attribute '"
                    + def.qualifiedName() + "' refers to key '" + XmlNames.clip(k.key) + "', which no instance of the"
                    + " document has", null);
        }
        if (!isTarget(def, t)) {
            throw new XmlDocumentException(in.source, k.line, k.column, "instance " + from.describe() + ": attribute '"
                    + def.qualifiedName() + "' refers to key '" + XmlNames.clip(k.key) + "', an instance of class '"
                    + t.model.classDef.name + "', not of a target class " + Arrays.toString(def.targetNames), null);
        }
        return t;
    }
}
