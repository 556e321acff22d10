package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.XmlNames.XSI;

import com.velmora.tessara.kdmreplica.DocumentShape.ClassShape;
import com.velmora.tessara.kdmreplica.DocumentShape.Group;
import com.velmora.tessara.kdmreplica.DocumentShape.Item;
import java.lang.reflect.Array;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import javax.xml.namespace.QName;
import javax.xml.stream.XMLStreamConstants;

/**
 * Reads a document of a user's schema into a replica that holds the schema's classes, as its
 * {@link DocumentShape} says: each complex element an instance (of its declared type's class, or
 * of the class {@code xsi:type} names when that derives from it), elements of complex type as
 * composed instances, repeated elements and {@code xs:list}s as multi-valued attributes, XML
 * attributes and simple content as values, {@code xs:ID}s as identifiers and {@code xs:IDREF(S)}
 * resolved once the whole document is read. The order and occurrences of elements are checked
 * against the shape. A missing attribute or element with a default is left without a value (the
 * default belongs to the schema; writing the replica back gives the document as read).
 *
 * <p>All or nothing through {@link Staging}; the limits, refusals of DTDs and entities, progress
 * and stop of the replica's own document reads ({@link XmlInput}). Every refusal names the line,
 * column and element.
 *
 * <p>Each class of the shape is compiled once per read, when its first element is met
 * ({@link Compiled}): its content as a tree of {@link Node}s that know the names that can start
 * them, whether they may be empty, the attribute position they fill and their values' lexical
 * form; its XML attributes by name. An ID is looked up among the rows this read added to the
 * models of the classes that carry IDs, and among the elements still open.
 */
final class DocumentReader {
    /**
     * Where a document is split when read in two parts, unless the caller's tuning names another
     * place: before the middle, as the caller's thread adds the instances of its part while it
     * reads them and files the IDs of both (a document of 100,000 elements read its parts in
     * about equal time there).
     */
    static final double SPLIT_MIDDLE = 0.45;
    /** A node's attribute position before it is first asked for. */
    private static final int UNSET = -2;

    private final Staging st;
    private final Replica target;
    private final DocumentShape shape;
    private final XmlInput.In in;
    private final List<Ref> refs = new ArrayList<>();
    /** The classes whose elements were met, compiled, by class name. */
    private final Map<String, Compiled> compiled = new HashMap<>();
    /** Those of them whose elements carry an xs:ID: where an ID of this read is looked up. */
    private final List<Compiled> withIds = new ArrayList<>();
    /** The hashes of the IDs this read met: most IDs are new, and need no look-up in the models. */
    private final IdHashes idHashes = new IdHashes();
    /** The IDs of an element that carries several, but its last (the instance's identifier). */
    private final Map<String, Instance> moreIds = new HashMap<>();
    /**
     * Of a reader of a document's second part ({@link SplitRead}), else null: the class of the
     * document element; the instances it made apart in the order a read in one part adds them,
     * and their identifiers (null for none); the document element's children.
     */
    private final String rootClass;
    private final ArrayList<Instance> drafts;
    private final ArrayList<Object> draftIds;
    private final Instances top;
    /** The innermost element being read, or null. */
    private Frame open;
    private Progress.Tracker progress;
    /** The event the content matcher stands on: a start tag of a child, or the end tag of its parent. */
    private int event;

    /**
     * A set of hashes of IDs ({@link #hash}), open addressing: an ID whose hash is not in it was
     * met by no element before.
     */
    private static final class IdHashes {
        /** Hashes, 0 for a free slot; at most 3/4 full (small enough to stay in a processor's cache). */
        private int[] slots = new int[1 << 10];
        private int count;

        /**
         * An ID's hash: the String's own (made once, kept by the String), spread. Two IDs of one
         * hash only cost a look-up.
         */
        static int hash(String id) {
            int h = id.hashCode() * 0x9E3779B9;
            return h ^ h >>> 15;
        }

        /** Adds the hash of an ID met; whether an ID of that hash may have been met before (false: none was). */
        boolean add(int hash) {
            int h = hash == 0 ? 1 : hash; // 0 marks a free slot
            int mask = slots.length - 1;
            int s = h & mask;
            for (int o; (o = slots[s]) != 0; s = s + 1 & mask) {
                if (o == h) {
                    return true;
                }
            }
            slots[s] = h;
            if (4 * ++count > 3 * slots.length) {
                int[] old = slots;
                slots = new int[2 * old.length];
                count = 0;
                for (int o : old) {
                    if (o != 0) {
                        add(o);
                    }
                }
            }
            return false;
        }
    }

    /** An IDREF(S) waiting for the whole document: the holder, its attribute's position and where it stands. */
    private static final class Ref {
        final Instance holder;
        final int position;
        final String[] keys;
        final int line;
        final int column;

        Ref(Instance holder, int position, String[] keys, int line, int column) {
            this.holder = holder;
            this.position = position;
            this.keys = keys;
            this.line = line;
            this.column = column;
        }
    }

    /**
     * A particle of a class's content (an element's item or a group), an XML attribute or the
     * simple content, compiled for one class: its names that can start it in the schema's order,
     * whether it may be empty, and, found at first use, the attribute position it fills and the
     * lexical form of its values.
     */
    private static final class Node {
        /** The item, or null for a group. */
        final Item item;
        final Group group;
        final Node[] parts;
        final int min;
        /** -1: unbounded. */
        final int max;
        final QName[] first;
        /** Whether it may match nothing, with its occurrences; and, for a group, its content occurring once. */
        final boolean emptiable;
        final boolean emptiableOnce;
        int position = UNSET;
        XsdLexical.Form form;
        /** The name of its last element as written ('p:local') and "element 'p:local'", for messages. */
        private String prefix;
        private String local;
        private String name;
        private String where;

        Node(Item item) {
            this.item = item;
            this.group = null;
            this.parts = null;
            this.min = item.minOccurs;
            this.max = item.maxOccurs;
            this.first = new QName[] {item.name};
            this.emptiable = item.minOccurs == 0;
            this.emptiableOnce = emptiable;
        }

        Node(Group g) {
            this.item = null;
            this.group = g;
            this.parts = new Node[g.particles.size()];
            boolean any = false;
            boolean all = true;
            Set<QName> names = new LinkedHashSet<>();
            boolean more = true;
            for (int i = 0; i < parts.length; i++) {
                Object p = g.particles.get(i);
                parts[i] = p instanceof Item ? new Node((Item) p) : new Node((Group) p);
                any |= parts[i].emptiable;
                all &= parts[i].emptiable;
                if (more) {
                    names.addAll(List.of(parts[i].first));
                    more = g.kind != Group.Kind.SEQUENCE || parts[i].emptiable;
                }
            }
            this.min = g.minOccurs;
            this.max = g.maxOccurs;
            this.first = names.toArray(new QName[0]);
            this.emptiableOnce = g.kind == Group.Kind.CHOICE ? any || parts.length == 0 : all;
            this.emptiable = g.minOccurs == 0 || emptiableOnce;
        }

        /** Whether an element of this local name and namespace can start it. */
        boolean starts(String localName, String ns) {
            for (QName q : first) {
                if (q.getLocalPart().equals(localName) && q.getNamespaceURI().equals(ns)) {
                    return true;
                }
            }
            return false;
        }

        /** The current element's name as written, quoted: kept while elements of one name follow. */
        String name(XmlInput.In in) {
            String p = in.r.getPrefix();
            String l = in.r.getLocalName();
            if (name == null || p != prefix || l != local) { // a parser gives one String per name
                prefix = p;
                local = l;
                name = in.qname();
                where = "element " + name;
            }
            return name;
        }

        /** "element 'p:local'" of the current element. */
        String where(XmlInput.In in) {
            name(in);
            return where;
        }
    }

    /** A class of the shape as this read meets it: its model and its compiled attributes, content and simple content. */
    private static final class Compiled {
        final Model model;
        final ClassShape shape;
        /** Its XML attributes by local name (those of one local name in all namespaces). */
        final Map<String, Node[]> attributes = new HashMap<>();
        /** How many XML attributes of distinct names it has. */
        final int attributeCount;
        final Node text;
        final Node content;
        /** The rows its model had before this read: those from here were added by it. */
        final int baseline;
        final boolean hasIds;
        /** Frames of its elements read to their end, for the next elements (a chain through {@link Frame#nextFree}). */
        Frame free;
        /** In a second part, of a class whose elements carry IDs: those of its elements read, in order. */
        IdTexts ids;

        Compiled(Model model, ClassShape shape) {
            this.model = model;
            this.shape = shape;
            Set<QName> names = new java.util.HashSet<>();
            boolean ids = false;
            for (Item a : shape.attributes) {
                Node n = new Node(a);
                Node[] same = attributes.get(a.name.getLocalPart());
                if (same != null) {
                    same = java.util.Arrays.copyOf(same, same.length + 1);
                    same[same.length - 1] = n; // the last of one name is the one read, as in a map
                } else {
                    same = new Node[] {n};
                }
                attributes.put(a.name.getLocalPart(), same);
                names.add(a.name);
                ids |= a.kind == Item.Kind.ID;
            }
            this.attributeCount = names.size();
            this.text = shape.text == null ? null : new Node(shape.text);
            this.content = shape.content == null ? null : new Node(shape.content);
            this.baseline = model.instances.count;
            this.hasIds = ids || text != null && text.item.kind == Item.Kind.ID || content != null && hasId(content);
        }

        private static boolean hasId(Node n) {
            if (n.item != null) {
                return n.item.kind == Item.Kind.ID;
            }
            for (Node p : n.parts) {
                if (hasId(p)) {
                    return true;
                }
            }
            return false;
        }

        /** The XML attribute of that name, or null. */
        Node attribute(String ns, String localName) {
            Node[] same = attributes.get(localName);
            for (int i = same == null ? -1 : same.length - 1; i >= 0; i--) {
                if (same[i].item.name.getNamespaceURI().equals(ns)) {
                    return same[i];
                }
            }
            return null;
        }
    }

    /**
     * The instances gathered for a multi-valued relationship, in an array of their type: taken and
     * joined whole, without a check of each element's class on the way.
     */
    private static final class Instances {
        Instance[] a = new Instance[4];
        int n;

        void add(Instance x) {
            if (n == a.length) {
                a = java.util.Arrays.copyOf(a, 2 * n);
            }
            a[n++] = x;
        }

        void addAll(Instances more) {
            if (n + more.n > a.length) {
                a = java.util.Arrays.copyOf(a, Math.max(2 * a.length, n + more.n));
            }
            System.arraycopy(more.a, 0, a, n, more.n);
            n += more.n;
        }

        Instance[] toArray() {
            return java.util.Arrays.copyOf(a, n);
        }
    }

    /**
     * The IDs of the elements of one class a second part read, in order, as the UTF-8 pieces its
     * model's identifiers take in one pass (an empty piece for an element without one), with the
     * first element's instance: once placed, its row is the first of theirs.
     */
    private static final class IdTexts {
        final Instance first;
        final Utf8Columns.Out utf8 = new Utf8Columns.Out(1 << 10);
        int[] offsets = new int[1 << 7];
        int rows;

        IdTexts(Instance first) {
            this.first = first;
        }

        void add(String id) {
            if (id != null && utf8.append(id) >= 0) {
                throw new SplitRead.Failed(null); // a text UTF-8 cannot carry: the read in one part words it
            }
            if (rows + 2 > offsets.length) {
                offsets = java.util.Arrays.copyOf(offsets, 2 * offsets.length);
            }
            offsets[++rows] = utf8.size();
        }
    }

    /**
     * One element being read: its instance (not yet in its model) and the values gathered for it,
     * by layout position: a single-valued attribute's first value and how many were given, a
     * multi-valued one's list. Once its element is read to its end, it serves the next element of
     * its class ({@link #of}).
     */
    private static final class Frame {
        final Compiled c;
        final Model model;
        Instance x;
        Frame parent;
        final Object[] values;
        final int[] counts;
        /** The line and column of each attribute's first value, for a refusal when it is stored. */
        final int[] places;
        Object id;
        private Frame nextFree;

        private Frame(Compiled c, int width) {
            this.c = c;
            this.model = c.model;
            this.values = new Object[width];
            this.counts = new int[width];
            this.places = new int[2 * width];
        }

        /** A frame for an element of class {@code c} in {@code parent}'s, with a new instance. */
        static Frame of(Compiled c, Frame parent) {
            int width = c.model.alignedTo.length;
            Frame f = c.free;
            if (f != null && f.values.length == width) {
                c.free = f.nextFree;
            } else {
                f = new Frame(c, width);
            }
            f.parent = parent;
            f.x = new Instance(c.model, width);
            return f;
        }

        /** Its element read to its end: keeps it for the next element of its class, holding nothing. */
        void release() {
            java.util.Arrays.fill(values, null);
            java.util.Arrays.fill(counts, 0);
            x = null;
            parent = null;
            id = null;
            nextFree = c.free;
            c.free = this;
        }

        /** Marks the attribute at {@code p} given (a multi-valued one with no values yet), at its first place. */
        void given(int p, int line, int column) {
            if (counts[p] == 0 && values[p] == null) {
                places[2 * p] = line;
                places[2 * p + 1] = column;
                AttributeDef def = model.alignedTo[p];
                if (def.multi) {
                    values[p] = def.type == AttributeType.Relationship ? new Instances() : new ArrayList<Object>(4);
                }
            }
        }

        @SuppressWarnings("unchecked")
        void add(int p, Object v, int line, int column) {
            given(p, line, column);
            Object list = values[p];
            if (list instanceof Instances) {
                ((Instances) list).add((Instance) v);
            } else if (model.alignedTo[p].multi) {
                ((ArrayList<Object>) list).add(v);
            } else if (counts[p] == 0) {
                values[p] = v;
            }
            counts[p]++;
        }
    }

    private DocumentReader(Staging st, DocumentShape shape, XmlInput.In in) {
        this.st = st;
        this.target = st.replica();
        this.shape = shape;
        this.in = in;
        this.rootClass = null;
        this.drafts = null;
        this.draftIds = null;
        this.top = null;
    }

    /** A reader of the second part of a document whose document element is of class {@code rootClass}. */
    private DocumentReader(Replica target, DocumentShape shape, XmlInput.In in, String rootClass) {
        this.st = null;
        this.target = target;
        this.shape = shape;
        this.in = in;
        this.rootClass = rootClass;
        this.drafts = new ArrayList<>();
        this.draftIds = new ArrayList<>();
        this.top = new Instances();
    }

    /**
     * Reads the document into {@code r}, whose classes include the shape's; remembers the document
     * element and the namespaces declared on it for the writer.
     *
     * @throws XmlDocumentException naming the line, column and element; {@code r} is then unchanged
     */
    static void read(Replica r, DocumentShape shape, XmlInput.Src src) {
        Progress.Tracker[] progress = new Progress.Tracker[1]; // one for every read: its figures only grow
        boolean own = src.file != null;
        boolean split = own && shape.roots.values().stream().anyMatch(c -> splits(shape.classes.get(c)));
        for (;;) {
            try {
                read(r, shape, src, own, split, progress);
                return;
            } catch (RuntimeException e) {
                if (e instanceof Progress.Stopped || Thread.currentThread().isInterrupted() || !own) {
                    throw e;
                }
                // a read in two parts that fails is read again in one part; a file the replica's
                // own parser declines, or fails to read, is read again by the JDK's: the last
                // read's outcome, error and place included, is the document's
                if (e instanceof SplitRead.Failed) {
                    split = false;
                } else {
                    own = false;
                }
            }
        }
    }

    private static void read(Replica r, DocumentShape shape, XmlInput.Src src, boolean own, boolean split,
            Progress.Tracker[] progress) {
        Tuning t = Tuning.current();
        Tuning.run(t.splitReadMiddle() != Tuning.SPLIT_READ_MIDDLE ? t
                : t.withSplitRead(t.splitReadMinimum(), SPLIT_MIDDLE), () -> readOnce(r, shape, src, own, split, progress));
    }

    private static void readOnce(Replica r, DocumentShape shape, XmlInput.Src src, boolean own, boolean split,
            Progress.Tracker[] progress) {
        try (Staging st = new Staging(r); XmlInput.In in = src.open(split, own)) {
            DocumentReader reader = new DocumentReader(st, shape, in);
            if (progress[0] == null) {
                progress[0] = Progress.start(in.scan.total);
            }
            reader.progress = progress[0];
            try {
                reader.document();
            } catch (RuntimeException e) {
                // a failure of a read in two parts may come of the split: the read in one part names it
                if (in.split == null || e instanceof SplitRead.Failed || e instanceof Progress.Stopped) {
                    throw e;
                }
                throw new SplitRead.Failed(e);
            }
            reader.progress.end(); // a stop at the end still leaves the replica as it was
            st.finish();
        }
    }

    /**
     * Whether a document whose document element is of this class may be read in two parts: its
     * content is one element repeated without bound, and nothing else.
     */
    private static boolean splits(ClassShape cs) {
        Group g = cs == null ? null : cs.content;
        if (cs == null || cs.text != null || g == null || g.kind != Group.Kind.SEQUENCE || g.minOccurs != 1
                || g.maxOccurs != 1 || g.particles.size() != 1 || !(g.particles.get(0) instanceof Item)) {
            return false;
        }
        Item only = (Item) g.particles.get(0);
        return only.kind == Item.Kind.CHILD && only.maxOccurs < 0;
    }

    /**
     * Reads the second part of a document: the children of its document element after the start
     * tag, each an element of the one repeated item, to the end.
     */
    private void secondPart(Runnable each) {
        in.nextTag("the prolog");
        Node repeated = compiled(rootClass).content.parts[0];
        event = in.nextTag("the document element");
        while (event == XMLStreamConstants.START_ELEMENT) {
            if (!startsWith(repeated)) {
                throw in.fail("element " + in.qname() + " is not expected here");
            }
            top.add(element(repeated.item.childClass, repeated.name(in)));
            each.run();
            event = in.nextTag("the document element");
        }
        if (in.nextTag("the end of the document") != XMLStreamConstants.END_DOCUMENT) {
            throw in.fail("nothing may follow the document element");
        }
    }

    /** Starts the second part of a read in two parts at the document element {@code c}, when its class allows. */
    private void startSplit(Compiled c) {
        if (!splits(c.shape)) {
            throw new SplitRead.Failed(null);
        }
        in.split.documentElement(in.r);
        String root = c.shape.className;
        in.split.start((part, each) -> {
            DocumentReader second = new DocumentReader(target, shape, part, root);
            second.secondPart(each);
            return second;
        });
    }

    /**
     * Joins the second part once this part is read to the document element's end: the second
     * part's thread adds its instances after this part's, in their sets first, then their values
     * into the columns, while this thread files their IDs once they have rows; then its children
     * of the document element follow this part's, and its references wait with these.
     */
    private void join(Frame f) {
        SplitRead split = in.split;
        split.firstRead((part, placed) -> {
            DocumentReader second = (DocumentReader) part;
            if (!second.moreIds.isEmpty()) {
                throw new SplitRead.Failed(null); // an element with several IDs: the read in one part checks them
            }
            st.addAll(second.drafts, placed);
        });
        DocumentReader second = (DocumentReader) split.placed(progress);
        if (second == null) {
            return; // this thread read the document whole
        }
        // an ID held twice fails the read in two parts: the read in one part names it and its place
        for (Compiled c : second.withIds) {
            IdTexts t = c.ids;
            if (t != null && c.model.ids.putAllUtf8(t.first.pos, t.utf8.bytes(), t.offsets, t.rows) != null) {
                throw new SplitRead.Failed(null); // held in this part by the same class, or twice in the second
            }
        }
        boolean others = !moreIds.isEmpty() || withIds.size() > 1;
        for (Compiled c : second.withIds) {
            others |= withIds.size() == 1 && c.model != withIds.get(0).model;
        }
        for (int i = 0; others && i < second.drafts.size(); i++) {
            Object id = second.draftIds.get(i);
            if (id != null && heldElsewhere(second.drafts.get(i).model, (String) id)) {
                throw new SplitRead.Failed(null); // held in this part by an element of another class
            }
        }
        split.second(progress);
        int p = position(f, f.c.content.parts[0]);
        f.given(p, 0, 0);
        ((Instances) f.values[p]).addAll(second.top);
        f.counts[p] += second.top.n;
        refs.addAll(second.refs);
    }

    private void document() {
        if (in.nextTag("the prolog") != XMLStreamConstants.START_ELEMENT) {
            throw in.fail("the document has no document element");
        }
        QName root = name();
        String className = shape.roots.get(root);
        if (className == null && shape.valueElements.contains(root)) {
            throw in.fail("the document element " + in.qname() + " is of a simple type in the schema: a document is"
                    + " read into instances, and a simple value alone is in none; declare the document element with a"
                    + " complex type that holds the value");
        }
        if (className == null) {
            throw in.fail("the document element " + in.qname() + " (namespace '" + root.getNamespaceURI()
                    + "') is none the schema declares: " + (shape.roots.isEmpty()
                            ? "it declares no global element of complex type" : names(shape.roots.keySet())));
        }
        Map<String, String> declared = new LinkedHashMap<>();
        for (int i = 0; i < in.r.getNamespaceCount(); i++) {
            String p = in.r.getNamespacePrefix(i);
            declared.put(p == null ? "" : p, in.r.getNamespaceURI(i) == null ? "" : in.r.getNamespaceURI(i));
        }
        Instance top = element(className, in.qname());
        if (in.nextTag("the end of the document") != XMLStreamConstants.END_DOCUMENT) {
            throw in.fail("nothing may follow the document element");
        }
        for (Ref f : refs) {
            Instance[] targets = new Instance[f.keys.length];
            for (int i = 0; i < targets.length; i++) {
                targets[i] = byId(f.keys[i]);
                if (targets[i] == null) {
                    throw new XmlDocumentException(in.source, f.line, f.column, "the reference '"
                            + XmlNames.clip(f.keys[i]) + "' of '" + f.holder.model.alignedTo[f.position].qualifiedName()
                            + "' names no element of the document by its ID", null);
                }
            }
            st.setValue(f.holder, f.position, f.holder.model.alignedTo[f.position].multi ? targets : targets[0]);
        }
        target.documentElement = root;
        target.documentPrefixes = declared;
        target.documentRoot = top;
    }

    private QName name() {
        return new QName(in.nsOf(), in.r.getLocalName());
    }

    private static String names(Iterable<QName> qs) {
        StringBuilder b = new StringBuilder();
        for (QName q : qs) {
            b.append(b.length() == 0 ? "'" : ", '").append(q.getLocalPart()).append('\'');
        }
        return b.toString();
    }

    /** The class compiled, or null when the replica or the shape lacks it. */
    private Compiled compiled(String className) {
        Compiled c = compiled.get(className);
        if (c == null) {
            Model m = target.models.byName.get(className);
            ClassShape cs = shape.classes.get(className);
            if (m == null || cs == null) {
                return null;
            }
            c = new Compiled(m, cs);
            compiled.put(className, c);
            if (c.hasIds) {
                withIds.add(c);
            }
        }
        return c;
    }

    /**
     * Reads the element at the start tag the reader stands on (named {@code elementName} as
     * written, quoted), to its end tag, as an instance of {@code declared} or a subclass.
     */
    private Instance element(String declared, String elementName) {
        String className = declared;
        String type = in.r.getAttributeValue(XSI, "type");
        if (type != null) {
            className = derived(declared, type.strip());
        }
        Compiled c = compiled(className);
        if (c == null) {
            throw in.fail("element " + in.qname() + ": the schema's class '" + className + "' is not in replica '"
                    + target.name + "'");
        }
        if (st != null && open == null && in.split != null) {
            startSplit(c);
        }
        Frame f = Frame.of(c, open);
        open = f;
        attributes(f, elementName);
        if (c.text != null) {
            int line = in.line();
            int column = in.column();
            value(f, c.text, in.text("element " + elementName), line, column);
        } else {
            event = in.nextTag("element", elementName);
            if (c.content != null && c.content.min == 1 && c.content.max == 1) {
                group(f, c.content, elementName);
            } else if (c.content != null) { // a content that may be absent or repeat
                particle(f, c.content, elementName);
            }
            if (event != XMLStreamConstants.END_ELEMENT) {
                throw in.fail("element " + in.qname() + " is not expected here in element " + elementName);
            }
            if (st != null && f.parent == null && in.split != null) {
                join(f);
            }
        }
        AttributeDef[] layout = f.model.alignedTo;
        for (int p = 0; p < layout.length; p++) {
            if (f.counts[p] > 0 || f.values[p] != null) {
                Object v = collected(layout[p], f, p, elementName);
                try {
                    if (st != null) {
                        st.setValue(f.x, p, v);
                    } else {
                        Staging.setApart(target, f.x, p, v);
                    }
                } catch (IllegalArgumentException e) {
                    throw new XmlDocumentException(in.source, f.places[2 * p], f.places[2 * p + 1], e.getMessage(), e);
                }
            }
        }
        if (st != null) {
            st.add(f.x, f.id, false, false, false);
            progress.at(in.seen() + (in.split == null ? 0 : in.split.done()));
        } else {
            drafts.add(f.x);
            draftIds.add(f.id);
            if (f.c.hasIds) {
                if (f.c.ids == null) {
                    f.c.ids = new IdTexts(f.x);
                }
                f.c.ids.add((String) f.id);
            }
        }
        Instance x = f.x;
        open = f.parent;
        f.release();
        return x;
    }

    /** The class {@code xsi:type} names, refused unless it is {@code declared} or derives from it. */
    private String derived(String declared, String type) {
        int colon = type.indexOf(':');
        String ns = in.r.getNamespaceContext().getNamespaceURI(colon < 0 ? "" : type.substring(0, colon));
        if (ns == null && colon < 0) {
            ns = ""; // no default namespace in scope
        }
        QName named = new QName(ns == null ? "" : ns, type.substring(colon + 1));
        String local = null;
        for (ClassShape c : shape.classes.values()) {
            if (named.equals(c.typeName)) {
                local = c.className;
            }
        }
        if (ns == null || local == null) {
            throw in.fail("element " + in.qname() + ": xsi:type '" + XmlNames.clip(type) + "' names no type of the schema");
        }
        if (ItemPositions.derives(target, local, declared)) {
            return local;
        }
        throw in.fail("element " + in.qname() + ": xsi:type '" + XmlNames.clip(type) + "' does not derive from the"
                + " element's type '" + declared + "'");
    }

    private void attributes(Frame f, String elementName) {
        int seen = 0;
        for (int i = 0; i < in.r.getAttributeCount(); i++) {
            String ns = in.r.getAttributeNamespace(i);
            String local = in.r.getAttributeLocalName(i);
            if (XSI.equals(ns) && (local.equals("type") || local.endsWith("chemaLocation"))) {
                continue;
            }
            Node a = f.c.attribute(ns == null ? "" : ns, local);
            if (a == null) {
                throw in.fail("element " + elementName + " has no attribute '" + in.attrName(i) + "' in the schema");
            }
            seen++;
            value(f, a, in.r.getAttributeValue(i), in.line(), in.column());
        }
        if (seen < f.c.attributeCount) {
            for (Item a : f.c.shape.attributes) {
                if (a.minOccurs > 0 && in.r.getAttributeValue(a.name.getNamespaceURI(), a.name.getLocalPart()) == null) {
                    throw in.fail("element " + elementName + " lacks its required attribute '" + a.name.getLocalPart() + "'");
                }
            }
        }
    }

    /** The layout position of the attribute a node's item fills in the frame's model. */
    private int position(Frame f, Node n) {
        if (n.position == UNSET) {
            try {
                n.position = ItemPositions.find(f.model, n.item);
            } catch (IllegalArgumentException e) {
                throw in.fail(e.getMessage(), e);
            }
        }
        return n.position;
    }

    /**
     * Whether an element read before this one, or one still open, holds the ID, now met. Only an
     * ID whose hash was met is looked for: among the rows this read added, or in a second part
     * (whose rows are in no model yet) among the IDs of the elements it read, one by one.
     */
    private boolean held(String id) {
        for (Frame g = open; g != null; g = g.parent) {
            if (id.equals(g.id)) {
                return true;
            }
        }
        if (!idHashes.add(IdHashes.hash(id))) {
            return false;
        }
        return drafts != null ? draftIds.contains(id) || moreIds.containsKey(id) : byId(id) != null;
    }

    /** Whether an element of this read not of model {@code m}, read to its end, holds the ID. */
    private boolean heldElsewhere(Model m, String id) {
        for (Compiled c : withIds) {
            if (c.model != m && c.model.ids.find(id) >= c.baseline) {
                return true;
            }
        }
        return !moreIds.isEmpty() && moreIds.containsKey(id);
    }

    /** The element of this read that holds the ID and is read to its end, or null. */
    private Instance byId(String id) {
        for (Compiled c : withIds) {
            int row = c.model.ids.find(id);
            if (row >= c.baseline) {
                return c.model.instances.items[row];
            }
        }
        return moreIds.get(id);
    }

    /** Takes the text of an ID, VALUE or REFERENCE node (an element's or an XML attribute's) into the frame. */
    private void value(Frame f, Node node, String text, int line, int column) {
        Item item = node.item;
        if (item.kind == Item.Kind.ID) {
            String id = text.strip();
            if (held(id)) {
                throw new XmlDocumentException(in.source, line, column, "the ID '" + XmlNames.clip(id)
                        + "' is held by an earlier element of the document", null);
            }
            if (f.id != null) {
                moreIds.put((String) f.id, f.x);
            }
            f.id = id;
            return;
        }
        int p = position(f, node);
        AttributeDef def = f.model.alignedTo[p];
        XsdLexical.Form form = node.form;
        if (form == null) {
            form = node.form = new XsdLexical.Form(def);
        }
        String t = form.normalise(text);
        if (item.kind == Item.Kind.REFERENCE) {
            refs.add(new Ref(f.x, p, t.isEmpty() ? new String[0] : t.split(" "), line, column));
            return;
        }
        try {
            if (item.list) {
                for (String one : t.isEmpty() ? new String[0] : t.split(" ")) {
                    f.add(p, form.parse(FacetChecks.matched(def, one)), line, column);
                }
                f.given(p, line, column);
            } else {
                f.add(p, form.parse(FacetChecks.matched(def, t)), line, column);
            }
        } catch (IllegalArgumentException e) {
            throw new XmlDocumentException(in.source, line, column, e.getMessage(), e);
        }
    }

    /** The values gathered for the attribute at {@code p}, in the form {@code setValue} takes. */
    private Object collected(AttributeDef def, Frame f, int p, String elementName) {
        if (!def.multi) {
            if (f.counts[p] != 1) {
                throw in.fail("element " + elementName + " holds " + f.counts[p] + " values for the single-valued"
                        + " attribute '" + def.qualifiedName() + "'");
            }
            return f.values[p];
        }
        if (f.values[p] instanceof Instances) {
            return ((Instances) f.values[p]).toArray();
        }
        List<?> values = (List<?>) f.values[p];
        Object out;
        switch (def.type) {
            case Integer: out = new int[values.size()]; break;
            case Long: out = new long[values.size()]; break;
            case Double: out = new double[values.size()]; break;
            case Boolean: out = new boolean[values.size()]; break;
            case Date: return values.toArray(new java.util.Date[0]);
            case String: return values.toArray(new String[0]);
            case Binary: return values.toArray(new byte[0][]);
            case Decimal: return values.toArray(new java.math.BigDecimal[0]);
            default: return values.toArray(new Instance[0]);
        }
        for (int i = 0; i < values.size(); i++) {
            Array.set(out, i, values.get(i));
        }
        return out;
    }

    // ---------------------------------------------------------------- content

    private boolean startsWith(Node n) {
        return event == XMLStreamConstants.START_ELEMENT && n.starts(in.r.getLocalName(), in.nsOf());
    }

    /** Matches a particle with its occurrences against the elements from the current one. */
    private void particle(Frame f, Node p, String parent) {
        int n = 0;
        while ((p.max < 0 || n < p.max) && startsWith(p)) {
            once(f, p, parent);
            n++;
        }
        if (n < p.min && !(p.group != null && p.emptiableOnce)) {
            throw missing(p, parent);
        }
    }

    private XmlDocumentException missing(Node p, String parent) {
        String expected = names(java.util.Arrays.asList(p.first));
        if (event == XMLStreamConstants.START_ELEMENT) {
            QName found = name();
            boolean alike = false;
            for (QName q : p.first) {
                alike |= q.getLocalPart().equals(found.getLocalPart());
            }
            return in.fail("element " + in.qname() + (alike ? " (namespace '" + found.getNamespaceURI() + "')" : "")
                    + " is not expected here in element " + parent + ": expected " + expected
                    + (alike ? " in namespace '" + p.first[0].getNamespaceURI() + "'" : ""));
        }
        return in.fail("element " + parent + " ends before its element " + expected);
    }

    private void once(Frame f, Node p, String parent) {
        if (p.item != null) {
            item(f, p);
        } else {
            group(f, p, parent);
        }
    }

    /** One occurrence of a group's content. */
    private void group(Frame f, Node g, String parent) {
        switch (g.group.kind) {
            case SEQUENCE:
                for (Node p : g.parts) {
                    particle(f, p, parent);
                }
                break;
            case CHOICE:
                for (Node p : g.parts) {
                    if (startsWith(p)) {
                        particle(f, p, parent);
                        return;
                    }
                }
                if (!g.emptiableOnce) {
                    throw missing(g, parent);
                }
                break;
            case ALL: {
                boolean[] seen = new boolean[g.parts.length];
                for (boolean more = true; more; ) {
                    more = false;
                    for (int i = 0; i < g.parts.length; i++) {
                        if (!seen[i] && startsWith(g.parts[i])) {
                            once(f, g.parts[i], parent);
                            seen[i] = true;
                            more = true;
                        }
                    }
                }
                for (int i = 0; i < g.parts.length; i++) {
                    if (!seen[i] && !g.parts[i].emptiable) {
                        throw missing(g.parts[i], parent);
                    }
                }
                break;
            }
            default:
                throw new IllegalStateException("group kind " + g.group.kind);
        }
    }

    /** Reads the element of an item at the current start tag, then moves to the next tag. */
    private void item(Frame f, Node n) {
        int line = in.line();
        int column = in.column();
        if (n.item.kind == Item.Kind.CHILD) {
            f.add(position(f, n), element(n.item.childClass, n.name(in)), line, column);
        } else {
            for (int i = 0; i < in.r.getAttributeCount(); i++) { // a simple value has no place for one
                if (!XSI.equals(in.r.getAttributeNamespace(i)) || !in.r.getAttributeLocalName(i).matches("type|.*chemaLocation")) {
                    throw in.fail("element " + in.qname() + " has no attribute '" + in.attrName(i) + "' in the schema:"
                            + " it holds a simple value");
                }
            }
            value(f, n, in.text(n.where(in)), line, column);
        }
        event = in.nextTag("element", f.model.classDef.name);
    }
}
