package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.XmlNames.XS;
import static com.velmora.tessara.kdmreplica.XmlNames.XSI;

import com.velmora.tessara.kdmreplica.DocumentShape.ClassShape;
import com.velmora.tessara.kdmreplica.DocumentShape.Group;
import com.velmora.tessara.kdmreplica.DocumentShape.Item;
import java.lang.reflect.Array;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.IdentityHashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.locks.Lock;
import javax.xml.namespace.QName;

/**
 * Writes a replica as a document of the user's schema it was read with, as its
 * {@link DocumentShape} says: the document element and its instance, then the elements of each
 * class in the schema's order, composed instances as child elements, XML attributes as
 * attributes, references as the IDs of their targets, each value in its type's lexical form
 * ({@link XsdLexical}). The namespaces are declared as the document read declared them on its
 * document element, else as the schema declares them. Under the replica's read lock.
 */
final class DocumentWriter {
    private final Replica replica;
    private final DocumentShape shape;
    private final DocumentOutput out;
    /** How each model's instances are written, made when the first of them is. */
    private final IdentityHashMap<Model, Plan> plans = new IdentityHashMap<>();
    private Model lastModel;
    private Plan lastPlan;
    /** Namespace to prefix of the declarations in scope (on the document element). */
    private final Map<String, String> prefixOf = new HashMap<>();
    private final Map<String, String> attributePrefixOf = new HashMap<>();
    /** The default namespace declared on the document element, "" for none. */
    private String defaultNs = "";
    private Progress.Tracker progress;
    private long done;

    private DocumentWriter(Replica replica, DocumentShape shape, DocumentOutput out) {
        this.replica = replica;
        this.shape = shape;
        this.out = out;
    }

    /** {@code Replica.getDocument}. */
    static String write(Replica r, String rootElement) {
        Lock l = r.rw.readLock();
        l.lock();
        try {
            return new DocumentWriter(r, shapeOf(r), new DocumentOutput(null)).run(rootElement);
        } finally {
            l.unlock();
        }
    }

    /** {@code Replica.writeDocumentFile}: streamed into the file as {@link OutputFiles} writes. */
    static void writeFile(Replica r, Path target, String rootElement) {
        Lock l = r.rw.readLock();
        l.lock();
        try {
            DocumentShape s = shapeOf(r);
            OutputFiles.write(target, "document file", (file, channel, stream) ->
                    new DocumentWriter(r, s, new DocumentOutput(stream)).run(rootElement));
        } finally {
            l.unlock();
        }
    }

    private static DocumentShape shapeOf(Replica r) {
        DocumentShape s = r.documentShape();
        if (s == null) {
            throw new IllegalArgumentException("replica '" + r.name + "' has no user's schema to write a document of:"
                    + " read one (readDocumentFile, or insertSchemaFile of a data schema) first");
        }
        return s;
    }

    private String run(String rootElement) {
        QName root = rootName(rootElement);
        Instance top = rootInstance(root);
        long total = 0;
        for (Model m : replica.models.items) {
            total += m.instances.count;
        }
        progress = Progress.start(total);
        out.startDocument();
        element(top, root, null, shape.roots.get(root), true);
        String text = out.finish();
        progress.end();
        return text;
    }

    /** The document element: the one named (by its local name), else the one of the read, else the schema's only one. */
    private QName rootName(String rootElement) {
        if (rootElement == null) {
            if (replica.documentElement != null && shape.roots.containsKey(replica.documentElement)) {
                return replica.documentElement;
            }
            if (shape.roots.size() == 1) {
                return shape.roots.keySet().iterator().next();
            }
            throw new IllegalArgumentException("replica '" + replica.name + "': name the document element to write,"
                    + " one of " + rootNames());
        }
        for (QName q : shape.roots.keySet()) {
            if (q.getLocalPart().equals(rootElement)) {
                return q;
            }
        }
        throw new IllegalArgumentException("replica '" + replica.name + "': '" + rootElement + "' is not a document"
                + " element of its schema, which has " + rootNames());
    }

    private String rootNames() {
        List<String> names = new ArrayList<>();
        shape.roots.keySet().forEach(q -> names.add("'" + q.getLocalPart() + "'"));
        return String.join(", ", names);
    }

    /**
     * The instance of the document element: the one the read made, while it lives; else the only
     * live instance of the element's class (or of a subclass) that no other instance composes.
     */
    private Instance rootInstance(QName root) {
        String className = shape.roots.get(root);
        Instance read = replica.documentRoot;
        if (read != null && replica.isLive(read) && root.equals(replica.documentElement)) {
            return read;
        }
        Set<Instance> composed = Collections.newSetFromMap(new IdentityHashMap<>());
        for (Model m : replica.models.items) {
            for (int p = 0; p < m.alignedTo.length; p++) {
                AttributeDef a = m.alignedTo[p];
                if (a.type == AttributeType.Relationship && a.aggregation == AggregationType.Composition) {
                    for (int k = 0; k < m.instances.count; k++) {
                        Collections.addAll(composed, Values.targets(m.instances.items[k].stored(p)));
                    }
                }
            }
        }
        List<Instance> found = new ArrayList<>();
        for (Model m : replica.models.items) {
            if (ItemPositions.derives(replica, m.classDef.name, className)) {
                for (int k = 0; k < m.instances.count; k++) {
                    if (!composed.contains(m.instances.items[k])) {
                        found.add(m.instances.items[k]);
                    }
                }
            }
        }
        if (found.size() != 1) {
            throw new IllegalArgumentException("replica '" + replica.name + "' has " + found.size() + " instances of"
                    + " class '" + className + "' that no other instance composes; the document element '"
                    + root.getLocalPart() + "' needs exactly one");
        }
        return found.get(0);
    }

    // ---------------------------------------------------------------- namespaces

    /**
     * Declares the namespaces on the document element (opened by {@code start}): those the read
     * document declared there, else the schema's; then a prefix for every other namespace its
     * elements and attributes use (attributes need one other than the default).
     */
    private void declare(QName root, Runnable start) {
        Map<String, String> decl = new LinkedHashMap<>();
        if (root.equals(replica.documentElement) && replica.documentPrefixes != null) {
            decl.putAll(replica.documentPrefixes);
        } else {
            shape.prefixes.forEach((p, ns) -> {
                if (!ns.equals(XS)) {
                    decl.put(p, ns);
                }
            });
            if (!shape.elementsQualified && !shape.targetNamespace.isEmpty()) {
                decl.remove(""); // local elements are in no namespace
            }
        }
        defaultNs = decl.getOrDefault("", "");
        decl.forEach((p, ns) -> {
            prefixOf.putIfAbsent(ns, p);
            if (!p.isEmpty()) {
                attributePrefixOf.putIfAbsent(ns, p);
            }
        });
        List<String> elements = new ArrayList<>(List.of(root.getNamespaceURI()));
        List<String> attributes = new ArrayList<>();
        for (ClassShape c : shape.classes.values()) {
            c.attributes.forEach(a -> attributes.add(a.name.getNamespaceURI()));
            if (c.content != null) {
                namespaces(c.content, elements);
            }
            Model m = replica.models.byName.get(c.className);
            if (m != null && shape.classes.containsKey(m.classDef.superName)) {
                attributes.add(XSI); // xsi:type may be needed
                if (c.typeName != null) {
                    elements.add(c.typeName.getNamespaceURI());
                }
            }
        }
        for (String ns : elements) {
            if (!ns.isEmpty() && !prefixOf.containsKey(ns)) {
                String p = fresh(ns.equals(shape.targetNamespace) ? "tns" : "ns");
                decl.put(p, ns);
                prefixOf.put(ns, p);
                attributePrefixOf.put(ns, p);
            }
        }
        for (String ns : attributes) {
            if (!ns.isEmpty() && !attributePrefixOf.containsKey(ns)) {
                String p = fresh(ns.equals(XSI) ? "xsi" : ns.equals(shape.targetNamespace) ? "tns" : "ns");
                decl.put(p, ns);
                attributePrefixOf.put(ns, p);
            }
        }
        start.run();
        decl.forEach((p, ns) -> out.namespace(p, ns));
    }

    private static void namespaces(Group g, List<String> used) {
        for (Object p : g.particles) {
            if (p instanceof Item) {
                used.add(((Item) p).name.getNamespaceURI());
            } else {
                namespaces((Group) p, used);
            }
        }
    }

    private String fresh(String base) {
        String p = base;
        for (int i = 1; prefixOf.containsValue(p) || attributePrefixOf.containsValue(p); i++) {
            p = base + i;
        }
        return p;
    }

    /** The prefix of a namespace, declared on the document element; for an attribute never the default one. */
    private String prefix(String ns, boolean attribute) {
        return ns.isEmpty() ? "" : (attribute ? attributePrefixOf : prefixOf).get(ns);
    }

    /** The tags of an element name, with its namespace's prefix. */
    private byte[][] tags(QName name) {
        return out.tags(prefix(name.getNamespaceURI(), false), name.getLocalPart());
    }

    // ---------------------------------------------------------------- plans

    /** An item of a class's documents bound to a model: where its values are, its tags encoded. */
    private static final class Slot {
        final Item item;
        /** Its layout position, -1 for the identifier. */
        final int position;
        final AttributeDef def;
        /** Whether its attribute holds several values, each in an element of its own. */
        final boolean repeated;
        /** An element's tags, or an XML attribute's start. */
        final byte[][] tags;
        final byte[] attribute;

        Slot(Item item, int position, AttributeDef def, byte[][] tags, byte[] attribute) {
            this.item = item;
            this.position = position;
            this.def = def;
            this.repeated = def != null && def.multi && !item.list;
            this.tags = tags;
            this.attribute = attribute;
        }
    }

    /** A group bound to a model: {@link Slot}s and nested bound groups in the schema's order. */
    private static final class Bound {
        final Group group;
        final Object[] particles;

        Bound(Group group, Object[] particles) {
            this.group = group;
            this.particles = particles;
        }
    }

    /** How the instances of one model are written. */
    private static final class Plan {
        final ClassShape shape;
        final Slot[] attributes;
        final Slot text;
        final Bound content;

        Plan(ClassShape shape, Slot[] attributes, Slot text, Bound content) {
            this.shape = shape;
            this.attributes = attributes;
            this.text = text;
            this.content = content;
        }
    }

    /** The plan of an instance's model, or null when its class has no type in the schema. */
    private Plan planOf(Instance x) {
        Model m = x.model;
        if (m == lastModel) {
            return lastPlan;
        }
        Plan plan = plans.get(m);
        if (plan == null && !plans.containsKey(m)) {
            ClassShape cs = shape.classes.get(m.classDef.name);
            if (cs != null) {
                Slot[] attributes = new Slot[cs.attributes.size()];
                for (int i = 0; i < attributes.length; i++) {
                    attributes[i] = slot(m, cs.attributes.get(i), true);
                }
                plan = new Plan(cs, attributes, cs.text == null ? null : slot(m, cs.text, true),
                        cs.content == null ? null : bound(m, cs.content));
            }
            plans.put(m, plan);
        }
        lastModel = m;
        lastPlan = plan;
        return plan;
    }

    private Bound bound(Model m, Group g) {
        Object[] particles = new Object[g.particles.size()];
        for (int i = 0; i < particles.length; i++) {
            Object p = g.particles.get(i);
            particles[i] = p instanceof Group ? bound(m, (Group) p) : slot(m, (Item) p, false);
        }
        return new Bound(g, particles);
    }

    private Slot slot(Model m, Item item, boolean xmlAttribute) {
        int p = -1;
        if (item.kind != Item.Kind.ID) {
            p = m.classDef.positionOf(item.attribute);
            if (p < 0) {
                throw new IllegalArgumentException("replica '" + replica.name + "': class '" + m.classDef.name
                        + "' has no attribute '" + item.attribute + "' for '" + item.name.getLocalPart() + "'");
            }
        }
        String ns = item.name.getNamespaceURI();
        return new Slot(item, p, p < 0 ? null : m.alignedTo[p], xmlAttribute ? null : tags(item.name),
                xmlAttribute ? out.attribute(prefix(ns, true), item.name.getLocalPart()) : null);
    }

    // ---------------------------------------------------------------- elements

    private void element(Instance x, QName name, byte[][] tags, String declared, boolean first) {
        String className = x.model.classDef.name;
        Plan plan = first ? null : planOf(x); // the document element's once its prefixes are declared
        if (first ? !shape.classes.containsKey(className) : plan == null) {
            throw new IllegalArgumentException("replica '" + replica.name + "': instance " + x.describe() + " of class '"
                    + className + "' cannot be written as element '" + name.getLocalPart() + "': its class has no"
                    + " type in the schema");
        }
        if (first) {
            declare(name, () -> out.start(tags(name)));
            plan = planOf(x);
        } else {
            out.start(tags);
            if (name.getNamespaceURI().isEmpty() && !defaultNs.isEmpty()) {
                out.namespace("", "");
            }
        }
        ClassShape cs = plan.shape;
        if (!className.equals(declared)) {
            if (cs.typeName == null) {
                throw new IllegalArgumentException("replica '" + replica.name + "': instance " + x.describe()
                        + " of class '" + className + "' cannot be written as element '" + name.getLocalPart()
                        + "' of type '" + declared + "': its class has no named type for xsi:type");
            }
            String p = prefix(cs.typeName.getNamespaceURI(), false);
            out.attr(out.attribute(prefix(XSI, true), "type"),
                    p.isEmpty() ? cs.typeName.getLocalPart() : p + ":" + cs.typeName.getLocalPart());
        }
        for (Slot a : plan.attributes) {
            String text = joined(x, a);
            if (text != null) {
                out.attr(a.attribute, text);
            }
        }
        if (plan.text != null) {
            String text = joined(x, plan.text);
            out.text(text == null ? "" : text);
        } else if (plan.content != null) {
            group(x, plan.content, -1);
        }
        out.end();
        progress.at(++done);
    }

    private String id(Instance x) {
        Object id = x.currentId();
        if (id != null && !(id instanceof String)) {
            throw new IllegalArgumentException("replica '" + replica.name + "': instance " + x.describe() + " has a"
                    + " binary identifier, which a document's ID cannot carry");
        }
        return (String) id;
    }

    /** How many elements a slot gives (a list, in one element, gives one). */
    private static int count(Instance x, Slot s) {
        if (s.position < 0) {
            return x.currentId() == null ? 0 : 1;
        }
        Object v = x.stored(s.position);
        return v == null ? 0 : s.repeated ? Array.getLength(v) : 1;
    }

    /** One value's text: a reference as its target's ID, else the value's lexical form. */
    private String text(Instance x, AttributeDef def, Object v) {
        if (def.type != AttributeType.Relationship) {
            return XsdLexical.format(def, v);
        }
        String id = id((Instance) v);
        if (id == null) {
            throw new IllegalArgumentException("replica '" + replica.name + "': instance " + x.describe() + " refers"
                    + " through '" + def.qualifiedName() + "' to instance " + ((Instance) v).describe() + ", which has no"
                    + " identifier to write as its ID");
        }
        return id;
    }

    /** All values of a slot as one text (a list's items separated by spaces), or null when it has none. */
    private String joined(Instance x, Slot s) {
        return s.position < 0 ? id(x) : joined(x, s, x.stored(s.position));
    }

    /** The stored value {@code v} of a slot as one text, or null for none. */
    private String joined(Instance x, Slot s, Object v) {
        if (v == null) {
            return null;
        }
        if (!s.def.multi) {
            return text(x, s.def, v);
        }
        StringBuilder b = new StringBuilder();
        for (int i = 0, n = Array.getLength(v); i < n; i++) {
            b.append(i == 0 ? "" : " ").append(text(x, s.def, Array.get(v, i)));
        }
        return b.toString();
    }

    /** The most occurrences any slot of a particle has, for a repeated group written occurrence by occurrence. */
    private static int occurrences(Instance x, Object particle) {
        if (particle instanceof Slot) {
            return count(x, (Slot) particle);
        }
        int n = 0;
        for (Object p : ((Bound) particle).particles) {
            n = Math.max(n, occurrences(x, p));
        }
        return n;
    }

    /**
     * Writes a group: once when it occurs at most once, else occurrence by occurrence, the
     * {@code i}th values of its items in the {@code i}th. {@code only} &ge; 0 writes only that
     * occurrence's values.
     */
    private void group(Instance x, Bound b, int only) {
        Group g = b.group;
        if (g.maxOccurs == 1 || g.kind == Group.Kind.CHOICE || only >= 0) {
            for (Object p : b.particles) {
                particle(x, p, only);
            }
            return;
        }
        for (int i = 0, n = occurrences(x, b); i < n; i++) {
            for (Object p : b.particles) {
                particle(x, p, i);
            }
        }
    }

    private void particle(Instance x, Object p, int only) {
        if (p instanceof Bound) {
            group(x, (Bound) p, only);
            return;
        }
        Slot s = (Slot) p;
        Object v = s.position < 0 ? id(x) : x.stored(s.position);
        if (v == null) {
            return;
        }
        if (!s.repeated) { // one element
            if (only <= 0) {
                item(x, s, v);
            }
            return;
        }
        int n = Array.getLength(v);
        for (int i = only < 0 ? 0 : only; i < (only < 0 ? n : Math.min(n, only + 1)); i++) {
            item(x, s, Array.get(v, i));
        }
    }

    /** The element of one value of a slot (all its values for a list, the identifier for an ID). */
    private void item(Instance x, Slot s, Object v) {
        Item item = s.item;
        if (item.kind == Item.Kind.CHILD) {
            element((Instance) v, item.name, s.tags, item.childClass, false);
            return;
        }
        String text = s.position < 0 ? (String) v : item.list ? joined(x, s, v) : text(x, s.def, v);
        out.start(s.tags);
        if (item.name.getNamespaceURI().isEmpty() && !defaultNs.isEmpty()) {
            out.namespace("", "");
        }
        out.text(text);
        out.end();
    }
}
