package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.XmlNames.XSI;

import com.velmora.tessara.kdmreplica.DocumentShape.ClassShape;
import com.velmora.tessara.kdmreplica.DocumentShape.Group;
import com.velmora.tessara.kdmreplica.DocumentShape.Item;
import java.lang.reflect.Array;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.IdentityHashMap;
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
 */
final class DocumentReader {
    private final Staging st;
    private final Replica target;
    private final DocumentShape shape;
    private final XmlInput.In in;
    private final Map<String, Instance> ids = new HashMap<>();
    private final List<Ref> refs = new ArrayList<>();
    private final Map<Object, Set<QName>> firsts = new IdentityHashMap<>();
    private final Map<ClassShape, Map<QName, Item>> attributeItems = new IdentityHashMap<>();
    private final ItemPositions positions = new ItemPositions();
    private Progress.Tracker progress;
    /** The event the content matcher stands on: a start tag of a child, or the end tag of its parent. */
    private int event;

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

    /** One element being read: its instance (not yet in its model) and the values gathered for it. */
    private static final class Frame {
        final Model model;
        final ClassShape shape;
        final Instance x;
        final ArrayList<Object>[] values;
        /** The line and column of each attribute's first value, for a refusal when it is stored. */
        final int[] places;
        Object id;

        @SuppressWarnings({"unchecked", "rawtypes"})
        Frame(Model model, ClassShape shape) {
            this.model = model;
            this.shape = shape;
            this.x = new Instance(model, model.alignedTo.length);
            this.values = new ArrayList[model.alignedTo.length];
            this.places = new int[2 * model.alignedTo.length];
        }

        void add(int p, Object v, int line, int column) {
            if (values[p] == null) {
                values[p] = new ArrayList<>(2);
                places[2 * p] = line;
                places[2 * p + 1] = column;
            }
            values[p].add(v);
        }
    }

    private DocumentReader(Staging st, DocumentShape shape, XmlInput.In in) {
        this.st = st;
        this.target = st.replica();
        this.shape = shape;
        this.in = in;
    }

    /**
     * Reads the document into {@code r}, whose classes include the shape's; remembers the document
     * element and the namespaces declared on it for the writer.
     *
     * @throws XmlDocumentException naming the line, column and element; {@code r} is then unchanged
     */
    static void read(Replica r, DocumentShape shape, XmlInput.Src src) {
        Progress.Tracker[] progress = new Progress.Tracker[1]; // one for every read: its figures only grow
        if (src.file != null) {
            try {
                read(r, shape, src, true, progress);
                return;
            } catch (RuntimeException e) {
                // a file the replica's own parser declines, or fails to read, is read again by the
                // JDK's, whose outcome, error and place included, is the document's
                if (e instanceof Progress.Stopped || Thread.currentThread().isInterrupted()) {
                    throw e;
                }
            }
        }
        read(r, shape, src, false, progress);
    }

    private static void read(Replica r, DocumentShape shape, XmlInput.Src src, boolean own,
            Progress.Tracker[] progress) {
        try (Staging st = new Staging(r); XmlInput.In in = src.open(false, own)) {
            DocumentReader reader = new DocumentReader(st, shape, in);
            if (progress[0] == null) {
                progress[0] = Progress.start(in.scan.total);
            }
            reader.progress = progress[0];
            reader.document();
            reader.progress.end(); // a stop at the end still leaves the replica as it was
            st.finish();
        }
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
        Instance top = element(className);
        if (in.nextTag("the end of the document") != XMLStreamConstants.END_DOCUMENT) {
            throw in.fail("nothing may follow the document element");
        }
        for (Ref f : refs) {
            Instance[] targets = new Instance[f.keys.length];
            for (int i = 0; i < targets.length; i++) {
                targets[i] = ids.get(f.keys[i]);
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

    /** Reads the element at the start tag the reader stands on, to its end tag, as an instance of {@code declared} or a subclass. */
    private Instance element(String declared) {
        String className = declared;
        String type = in.r.getAttributeValue(XSI, "type");
        if (type != null) {
            className = derived(declared, type.strip());
        }
        Model m = target.models.byName.get(className);
        ClassShape cs = shape.classes.get(className);
        if (m == null || cs == null) {
            throw in.fail("element " + in.qname() + ": the schema's class '" + className + "' is not in replica '"
                    + target.name + "'");
        }
        Frame f = new Frame(m, cs);
        String elementName = in.qname();
        attributes(f, elementName);
        if (cs.text != null) {
            int line = in.line();
            int column = in.column();
            value(f, cs.text, in.text("element " + elementName), line, column);
        } else {
            event = in.nextTag("element", elementName);
            if (cs.content != null && cs.content.minOccurs == 1 && cs.content.maxOccurs == 1) {
                group(f, cs.content, elementName);
            } else if (cs.content != null) { // a content that may be absent or repeat
                particle(f, cs.content, elementName);
            }
            if (event != XMLStreamConstants.END_ELEMENT) {
                throw in.fail("element " + in.qname() + " is not expected here in element " + elementName);
            }
        }
        for (int p = 0; p < f.values.length; p++) {
            if (f.values[p] != null) {
                Object v = collected(m.alignedTo[p], f.values[p], elementName);
                try {
                    st.setValue(f.x, p, v);
                } catch (IllegalArgumentException e) {
                    throw new XmlDocumentException(in.source, f.places[2 * p], f.places[2 * p + 1], e.getMessage(), e);
                }
            }
        }
        st.add(f.x, f.id, false, false, false);
        progress.at(in.seen());
        return f.x;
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
        Map<QName, Item> items = attributeItems.computeIfAbsent(f.shape, s -> {
            Map<QName, Item> m = new HashMap<>();
            s.attributes.forEach(a -> m.put(a.name, a));
            return m;
        });
        int seen = 0;
        for (int i = 0; i < in.r.getAttributeCount(); i++) {
            String ns = in.r.getAttributeNamespace(i);
            String local = in.r.getAttributeLocalName(i);
            if (XSI.equals(ns) && (local.equals("type") || local.endsWith("chemaLocation"))) {
                continue;
            }
            Item a = items.get(new QName(ns == null ? "" : ns, local));
            if (a == null) {
                throw in.fail("element " + elementName + " has no attribute '" + in.attrName(i) + "' in the schema");
            }
            seen++;
            value(f, a, in.r.getAttributeValue(i), in.line(), in.column());
        }
        if (seen < items.size()) {
            for (Item a : f.shape.attributes) {
                if (a.minOccurs > 0 && in.r.getAttributeValue(a.name.getNamespaceURI(), a.name.getLocalPart()) == null) {
                    throw in.fail("element " + elementName + " lacks its required attribute '" + a.name.getLocalPart() + "'");
                }
            }
        }
    }

    /** The layout position of the attribute an item fills in the frame's model. */
    private int position(Frame f, Item item) {
        try {
            return positions.of(f.model, item);
        } catch (IllegalArgumentException e) {
            throw in.fail(e.getMessage(), e);
        }
    }

    /** Takes the text of an ID, VALUE or REFERENCE item (an element's or an XML attribute's) into the frame. */
    private void value(Frame f, Item item, String text, int line, int column) {
        if (item.kind == Item.Kind.ID) {
            String id = text.strip();
            if (ids.putIfAbsent(id, f.x) != null) {
                throw new XmlDocumentException(in.source, line, column, "the ID '" + XmlNames.clip(id)
                        + "' is held by an earlier element of the document", null);
            }
            f.id = id;
            return;
        }
        int p = position(f, item);
        AttributeDef def = f.model.alignedTo[p];
        String t = XsdLexical.normalise(def, text);
        if (item.kind == Item.Kind.REFERENCE) {
            refs.add(new Ref(f.x, p, t.isEmpty() ? new String[0] : t.split(" "), line, column));
            return;
        }
        try {
            if (item.list) {
                for (String one : t.isEmpty() ? new String[0] : t.split(" ")) {
                    f.add(p, XsdLexical.parse(def, FacetChecks.lexical(def, one)), line, column);
                }
                if (t.isEmpty() && f.values[p] == null) {
                    f.add(p, null, line, column);
                    f.values[p].clear();
                }
            } else {
                f.add(p, XsdLexical.parse(def, FacetChecks.lexical(def, t)), line, column);
            }
        } catch (IllegalArgumentException e) {
            throw new XmlDocumentException(in.source, line, column, e.getMessage(), e);
        }
    }

    /** The values gathered for one attribute, in the form {@code setValue} takes. */
    private Object collected(AttributeDef def, ArrayList<Object> values, String elementName) {
        if (!def.multi) {
            if (values.size() != 1) {
                throw in.fail("element " + elementName + " holds " + values.size() + " values for the single-valued"
                        + " attribute '" + def.qualifiedName() + "'");
            }
            return values.get(0);
        }
        Object out;
        switch (def.type) {
            case Integer: out = new int[values.size()]; break;
            case Long: out = new long[values.size()]; break;
            case Double: out = new double[values.size()]; break;
            case Boolean: out = new boolean[values.size()]; break;
            case Date: out = new java.util.Date[values.size()]; break;
            case String: out = new String[values.size()]; break;
            case Binary: out = new byte[values.size()][]; break;
            case Decimal: out = new java.math.BigDecimal[values.size()]; break;
            default: out = new Instance[values.size()]; break;
        }
        for (int i = 0; i < values.size(); i++) {
            Array.set(out, i, values.get(i));
        }
        return out;
    }

    // ---------------------------------------------------------------- content

    /** The names that can start a particle. */
    private Set<QName> first(Object particle) {
        Set<QName> s = firsts.get(particle);
        if (s == null) {
            s = new LinkedHashSet<>();
            if (particle instanceof Item) {
                s.add(((Item) particle).name);
            } else {
                Group g = (Group) particle;
                for (Object p : g.particles) {
                    s.addAll(first(p));
                    if (g.kind == Group.Kind.SEQUENCE && !emptiable(p)) {
                        break;
                    }
                }
            }
            firsts.put(particle, s);
        }
        return s;
    }

    private static boolean emptiable(Object particle) {
        if (particle instanceof Item) {
            return ((Item) particle).minOccurs == 0;
        }
        Group g = (Group) particle;
        if (g.minOccurs == 0) {
            return true;
        }
        boolean any = false;
        boolean all = true;
        for (Object p : g.particles) {
            boolean e = emptiable(p);
            any |= e;
            all &= e;
        }
        return g.kind == Group.Kind.CHOICE ? any || g.particles.isEmpty() : all;
    }

    private boolean startsWith(Object particle) {
        return event == XMLStreamConstants.START_ELEMENT && first(particle).contains(name());
    }

    /** Matches a particle with its occurrences against the elements from the current one. */
    private void particle(Frame f, Object p, String parent) {
        int min = p instanceof Item ? ((Item) p).minOccurs : ((Group) p).minOccurs;
        int max = p instanceof Item ? ((Item) p).maxOccurs : ((Group) p).maxOccurs;
        int n = 0;
        while ((max < 0 || n < max) && startsWith(p)) {
            once(f, p, parent);
            n++;
        }
        if (n < min && !(p instanceof Group && emptiable(stripped(p)))) {
            throw missing(p, parent);
        }
    }

    /** A group like {@code p} occurring once, to ask whether its content may be empty. */
    private static Object stripped(Object p) {
        Group g = (Group) p;
        return new Group(g.kind, 1, 1, g.particles);
    }

    private XmlDocumentException missing(Object p, String parent) {
        String expected = names(first(p));
        if (event == XMLStreamConstants.START_ELEMENT) {
            QName found = name();
            boolean alike = first(p).stream().anyMatch(q -> q.getLocalPart().equals(found.getLocalPart()));
            return in.fail("element " + in.qname() + (alike ? " (namespace '" + found.getNamespaceURI() + "')" : "")
                    + " is not expected here in element " + parent + ": expected " + expected
                    + (alike ? " in namespace '" + first(p).iterator().next().getNamespaceURI() + "'" : ""));
        }
        return in.fail("element " + parent + " ends before its element " + expected);
    }

    private void once(Frame f, Object p, String parent) {
        if (p instanceof Item) {
            item(f, (Item) p);
        } else {
            group(f, (Group) p, parent);
        }
    }

    /** One occurrence of a group's content. */
    private void group(Frame f, Group g, String parent) {
        switch (g.kind) {
            case SEQUENCE:
                for (Object p : g.particles) {
                    particle(f, p, parent);
                }
                break;
            case CHOICE:
                for (Object p : g.particles) {
                    if (startsWith(p)) {
                        particle(f, p, parent);
                        return;
                    }
                }
                if (!emptiable(stripped(g))) {
                    throw missing(g, parent);
                }
                break;
            case ALL: {
                Set<Object> seen = java.util.Collections.newSetFromMap(new IdentityHashMap<>());
                for (boolean more = true; more; ) {
                    more = false;
                    for (Object p : g.particles) {
                        if (!seen.contains(p) && startsWith(p)) {
                            once(f, p, parent);
                            seen.add(p);
                            more = true;
                        }
                    }
                }
                for (Object p : g.particles) {
                    if (!seen.contains(p) && !emptiable(p)) {
                        throw missing(p, parent);
                    }
                }
                break;
            }
            default:
                throw new IllegalStateException("group kind " + g.kind);
        }
    }

    /** Reads the element of an item at the current start tag, then moves to the next tag. */
    private void item(Frame f, Item item) {
        int line = in.line();
        int column = in.column();
        if (item.kind == Item.Kind.CHILD) {
            f.add(position(f, item), element(item.childClass), line, column);
        } else {
            for (int i = 0; i < in.r.getAttributeCount(); i++) { // a simple value has no place for one
                if (!XSI.equals(in.r.getAttributeNamespace(i)) || !in.r.getAttributeLocalName(i).matches("type|.*chemaLocation")) {
                    throw in.fail("element " + in.qname() + " has no attribute '" + in.attrName(i) + "' in the schema:"
                            + " it holds a simple value");
                }
            }
            value(f, item, in.text("element " + in.qname()), line, column);
        }
        event = in.nextTag("element", f.model.classDef.name);
    }
}
