package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.XmlNames.XS;

import com.velmora.tessara.kdmreplica.DocumentShape.ClassShape;
import com.velmora.tessara.kdmreplica.DocumentShape.Group;
import com.velmora.tessara.kdmreplica.DocumentShape.Item;
import com.velmora.tessara.kdmreplica.XsdSimpleTypes.Simple;
import com.velmora.tessara.kdmreplica.XsdTree.Node;
import java.io.Writer;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import javax.xml.namespace.QName;

/**
 * Reads a data-oriented XSD, as users write them, into classes of a replica and the
 * {@link DocumentShape} of its documents; {@link XsdShapeWriter} writes it back. The mapping,
 * construct by construct, is the table in {@code docs/user-schemas.md}; in short:
 *
 * <ul>
 * <li>a named {@code xs:complexType} is a class of its name; an anonymous one is named after its
 * element: a global element's by the element's name, a local element's by its class's name, '_'
 * and the element's name (characters a class name may not hold become '_'); a name already taken
 * gets "_2", "_3", … in the order the schema declares them;</li>
 * <li>a simple-typed element or XML attribute is an attribute of the element's local name
 * (multi-valued when the element can repeat, with the fewest and most values as facets); an
 * element of complex type is a composed instance in a Relationship attribute; {@code xs:ID} is
 * the instance's identifier, {@code xs:IDREF}/{@code xs:IDREFS} a shared Relationship; the
 * simple content of an {@code xs:simpleContent} extension is the attribute {@code value};</li>
 * <li>an XML attribute whose name an element or the simple content has already taken is named with
 * "_attr" appended (then "_2", … while still taken).</li>
 * </ul>
 *
 * What a replica cannot hold is refused naming the construct, file, line and column; on any
 * refusal the replica is as before. A replica that has exactly the classes already (a second
 * document of the same schema) keeps them.
 */
final class XsdMapping {
    private final XsdTree tree;
    private final XsdSimpleTypes simple;
    /** Class name per complex type node; the classes in declaration order. */
    private final Map<Node, String> classOf = new HashMap<>();
    private final Map<String, Node> typeOf = new LinkedHashMap<>();
    private final List<String> named = new ArrayList<>();
    private final Map<String, ClassDef> defs = new LinkedHashMap<>();
    private final Map<String, ClassShape> shapes = new LinkedHashMap<>();
    private final Set<String> building = new HashSet<>();
    /** The length of each class's super class chain, itself included, when above 1. */
    private final Map<String, Integer> depth = new HashMap<>();
    private final Set<Node> anonymous = new HashSet<>();
    /** Classes whose documents always hold an element of another class: a cycle of them cannot end. */
    private final Map<String, List<String>> mandatoryChildren = new HashMap<>();

    private XsdMapping(XsdTree tree) {
        this.tree = tree;
        this.simple = new XsdSimpleTypes(tree);
    }

    /** The words of a refusal of a construct: "the construct 'xs:any' is not mapped where (why)". */
    static String refusal(String construct, String where) {
        return "the construct '" + construct + "' is not mapped " + where;
    }

    // ---------------------------------------------------------------- entry points

    /** Adds the classes of the schema file {@code xsd} to {@code replica} and answers its document shape. */
    static DocumentShape read(Replica replica, Path xsd) {
        return insert(replica, XmlInput.Src.ofFile("XSD", xsd == null ? null : xsd.toString(), "readDocumentFile"));
    }

    /** As {@link #read}, from the text of a schema, which may not include or import others. */
    static DocumentShape readString(Replica replica, String xsdText) {
        return insert(replica, XmlInput.Src.ofString("XSD", xsdText, "readDocumentString"));
    }

    /** Writes the schema of {@code shape}'s classes in {@code replica} in the shape the user wrote it. */
    static void write(DocumentShape shape, Replica replica, Writer out) {
        XsdShapeWriter.write(shape, replica, out);
    }

    /**
     * Whether a schema is one of the replica's own (it declares the replica's namespace, as every
     * schema the replica writes does): those are read by {@link XsdReader}, all others here.
     */
    static boolean ownDialect(XmlInput.Src src) {
        try (XmlInput.In in = src.open()) {
            if (in.nextTag("the prolog") != javax.xml.stream.XMLStreamConstants.START_ELEMENT) {
                return true; // the own reader words what is wrong
            }
            if (XmlNames.NS.equals(in.attr("targetNamespace"))) {
                return true;
            }
            for (int i = 0; i < in.r.getNamespaceCount(); i++) {
                if (XmlNames.NS.equals(in.r.getNamespaceURI(i))) {
                    return true;
                }
            }
            return false;
        } catch (IllegalArgumentException e) {
            return true; // unreadable: the own reader reports it as it always has
        }
    }

    static DocumentShape insert(Replica r, XmlInput.Src src) {
        XsdMapping m = new XsdMapping(XsdTree.read(src));
        DocumentShape shape = m.map();
        try (Staging st = new Staging(r)) {
            if (!m.sameAsReplica(r)) {
                for (Map.Entry<String, ClassDef> e : m.defs.entrySet()) {
                    Node at = m.typeOf.get(e.getKey());
                    try {
                        st.addClass(e.getValue());
                    } catch (IllegalArgumentException x) {
                        throw new XmlDocumentException(at.source, at.line, at.column, x.getMessage(), x);
                    }
                }
                try {
                    st.schemaDone();
                } catch (IllegalArgumentException x) {
                    throw new XmlDocumentException(m.tree.main.source, -1, -1, x.getMessage(), x);
                }
            }
            st.finish();
        }
        r.documentShape = shape;
        return shape;
    }

    /**
     * Whether the replica has every class of the schema already, as the schema makes it; false
     * when it has none of them; refused when it has some, or differing ones.
     */
    private boolean sameAsReplica(Replica r) {
        int found = 0;
        for (ClassDef c : defs.values()) {
            Model m = r.models.byName.get(c.name);
            if (m == null) {
                continue;
            }
            found++;
            if (!XsdShapeWriter.signature(m.classDef).equals(XsdShapeWriter.signature(c))) {
                Node at = typeOf.get(c.name);
                throw at.fail("replica '" + r.name + "' already has a class '" + c.name + "' that differs from the"
                        + " schema's");
            }
        }
        if (found > 0 && found < defs.size()) {
            for (ClassDef c : defs.values()) {
                if (!r.models.byName.containsKey(c.name)) {
                    Node at = typeOf.get(c.name);
                    throw at.fail("replica '" + r.name + "' has some classes of the schema but not '" + c.name
                            + "': a schema's classes join a replica all together");
                }
            }
        }
        return found > 0;
    }

    // ---------------------------------------------------------------- classes

    private DocumentShape map() {
        for (Map.Entry<QName, Node> e : tree.complexTypes.entrySet()) {
            name(e.getValue(), e.getKey().getLocalPart());
        }
        Map<QName, String> roots = new LinkedHashMap<>();
        Set<QName> values = new java.util.LinkedHashSet<>();
        for (Map.Entry<QName, Node> e : tree.elements.entrySet()) {
            Node el = e.getValue();
            refuseElementAttributes(el, true);
            Node type = complexTypeOf(el);
            if (type != null) {
                roots.put(e.getKey(), classFor(type, el, null));
            } else {
                values.add(e.getKey());
            }
        }
        // building a class names the anonymous classes of its elements: build until none is left
        for (int i = 0; i < named.size(); i++) {
            shape(named.get(i));
        }
        refuseEndlessNesting();
        Map<String, String> prefixes = new LinkedHashMap<>();
        tree.main.prefixes.forEach((p, ns) -> {
            if (!(p.isEmpty() && ns.isEmpty())) {
                prefixes.put(p, ns);
            }
        });
        return new DocumentShape(tree.main.tns, Collections.unmodifiableMap(prefixes), tree.main.qualifiedElements,
                tree.main.qualifiedAttributes, Collections.unmodifiableMap(roots), Collections.unmodifiableMap(shapes),
                Collections.unmodifiableMap(tree.imports), Collections.unmodifiableSet(values));
    }

    /** Gives a complex type node a class name, unique among the classes. */
    private String name(Node type, String wanted) {
        StringBuilder b = new StringBuilder();
        wanted.codePoints().forEach(cp -> b.appendCodePoint(b.length() == 0 ? (Character.isLetter(cp) ? cp : '_')
                : Character.isLetterOrDigit(cp) || cp == '-' ? cp : '_'));
        String name = b.toString();
        if (type.attr("name") != null && typeOf.containsKey(name)) {
            Node first = typeOf.get(name);
            throw type.fail("class '" + name + "' is declared twice (first in " + first.source + " at line " + first.line
                    + (first.tns.equals(type.tns) ? ")" : ", in namespace '" + first.tns + "'; here in '" + type.tns
                    + "'): a replica names its classes without namespace, so two classes of one name cannot be kept"
                    + " apart"));
        }
        for (int i = 2; typeOf.containsKey(name); i++) {
            name = b + "_" + i;
        }
        classOf.put(type, name);
        typeOf.put(name, type);
        named.add(name);
        return name;
    }

    /** The anonymous or named complex type of an element, or null when its type is simple. */
    private Node complexTypeOf(Node el) {
        Node anon = null;
        for (Node k : el.kids) {
            if (k.local.equals("complexType")) {
                anon = k;
            } else if (k.local.equals("simpleType")) {
                return null;
            }
        }
        QName t = el.qname("type");
        if (anon != null && t != null) {
            throw el.fail("element '" + el.attr("name") + "' has a type and also an anonymous xs:complexType");
        }
        if (anon != null) {
            anonymous.add(anon);
            return anon;
        }
        if (t == null) {
            throw el.fail("element '" + el.attr("name") + "' has no type: " + refusal("xs:anyType", "(any content,"
                    + " which no class describes)"));
        }
        return tree.complexTypes.get(t);
    }

    /** The class of a complex type node, naming an anonymous one after its element {@code el} in class {@code owner}. */
    private String classFor(Node type, Node el, String owner) {
        String c = classOf.get(type);
        return c != null ? c : name(type, owner == null ? el.attr("name") : owner + "_" + el.attr("name"));
    }

    /** One class being built: its definition, its attributes' names, and the items of its documents. */
    private static final class Build {
        final ClassDef def;
        final Set<String> names = new HashSet<>();
        final Map<QName, Node> elements = new HashMap<>();
        final List<Item> attributes = new ArrayList<>();
        final Map<QName, String> attributeGroups = new LinkedHashMap<>();
        Item text;

        Build(ClassDef def) {
            this.def = def;
        }
    }

    private ClassShape shape(String name) {
        ClassShape done = shapes.get(name);
        if (done != null) {
            return done;
        }
        Node type = typeOf.get(name);
        if (!building.add(name)) {
            throw type.fail("class '" + name + "' extends itself");
        }

        ClassDef def;
        try {
            def = new ClassDef(name);
        } catch (IllegalArgumentException x) {
            throw type.fail(x.getMessage());
        }
        def.namespace = type.tns;
        String doc = type.documentation();
        def.comment = doc == null ? "" : doc;
        Build b = new Build(def);
        for (Map.Entry<String, String> a : type.attrs.entrySet()) {
            switch (a.getKey()) {
                case "name": case "id": case "final": case "block": break;
                case "abstract": def.abstractClass = bool(type, a.getKey()); break;
                case "mixed":
                    if (bool(type, "mixed")) {
                        throw type.fail(refusal("mixed='true'", "on xs:complexType '" + name + "' (text between"
                                + " elements has no place in a class)"));
                    }
                    break;
                default: throw type.fail(refusal("attribute '" + a.getKey() + "' of xs:complexType", "'" + name + "'"));
            }
        }
        ClassShape base = null;
        Group own = null;
        List<Item> ownAttributes = new ArrayList<>();
        for (Node k : type.kids) {
            switch (k.local) {
                case "annotation":
                    break;
                case "sequence": case "choice": case "all": case "group":
                    own = content(b, name, own, k);
                    break;
                case "attribute": case "attributeGroup":
                    break; // after the content, which names its attributes first
                case "complexContent":
                case "simpleContent":
                    base = derived(b, name, k);
                    for (Node e : only(k).kids) {
                        switch (e.local) {
                            case "sequence": case "choice": case "all": case "group":
                                own = content(b, name, own, e);
                                break;
                            case "annotation": case "attribute": case "attributeGroup": case "anyAttribute":
                                break;
                            default:
                                throw e.fail(refusal("xs:" + e.local, "in the xs:extension of '" + name + "'"));
                        }
                    }
                    break;
                default:
                    throw k.fail(refusal("xs:" + k.local, "in xs:complexType '" + name + "'"));
            }
        }
        Node attrHolder = type;
        for (Node k : type.kids) {
            if (k.local.equals("complexContent") || k.local.equals("simpleContent")) {
                attrHolder = only(k);
            }
        }
        for (Node k : type.kids) {
            if (attrHolder != type && (k.local.equals("attribute") || k.local.equals("attributeGroup"))) {
                throw k.fail("xs:" + k.local + " of '" + name + "' stands beside its xs:extension: declare it inside");
            }
        }
        for (Node k : attrHolder.kids) {
            if (k.local.equals("attribute") || k.local.equals("attributeGroup") || k.local.equals("anyAttribute")) {
                attributes(b, name, k, ownAttributes, new HashSet<>());
            }
        }
        List<Item> all = new ArrayList<>(base == null ? List.of() : base.attributes);
        all.addAll(ownAttributes);
        Group content = base == null || base.content == null ? own : own == null ? base.content
                : new Group(Group.Kind.SEQUENCE, 1, 1, List.of(base.content, own));
        Item text = b.text != null ? b.text : base == null ? null : base.text;
        if (text != null && content != null) {
            throw type.fail(refusal("xs:simpleContent", "with element content in class '" + name + "'"));
        }
        ClassShape s = new ClassShape(name, List.copyOf(all), content, text, anonymous.contains(type) ? null
                : new QName(type.tns, type.attr("name")),
                base == null ? null : base.className, List.copyOf(ownAttributes), own,
                Collections.unmodifiableMap(b.attributeGroups));
        defs.put(name, def);
        shapes.put(name, s);
        building.remove(name);
        return s;
    }

    private static Node only(Node content) {
        return XsdSimpleTypes.only(content, "xs:" + content.local, "extension", "restriction");
    }

    /** A complexContent or simpleContent: the class it extends (null for a simple base), its simple content set. */
    private ClassShape derived(Build b, String name, Node k) {
        if (k.attr("mixed") != null && bool(k, "mixed")) {
            throw k.fail(refusal("mixed='true'", "on xs:complexContent of '" + name + "' (text between elements has"
                    + " no place in a class)"));
        }
        Node step = only(k);
        if (step.local.equals("restriction")) {
            throw step.fail(refusal("xs:restriction", "in xs:" + k.local + " of '" + name + "' (a class only adds to"
                    + " the class it extends; restrict the values with simple types)"));
        }
        QName baseName = step.qname("base");
        if (baseName == null) {
            throw step.fail("xs:extension in '" + name + "' has no base");
        }
        Node baseType = tree.complexTypes.get(baseName);
        if (baseType != null) {
            ClassShape base = shape(classOf.get(baseType));
            int d = depth.getOrDefault(base.className, 1) + 1;
            if (d > BinaryCodec.MAX_SUPER_DEPTH) {
                throw step.fail("the super class chain of class '" + name + "' is longer than "
                        + BinaryCodec.MAX_SUPER_DEPTH + " classes");
            }
            depth.put(name, d);
            b.def.superName = base.className;
            b.names.addAll(namesOf(base));
            collect(b, base.content);
            if (k.local.equals("simpleContent") && base.text == null) {
                throw step.fail("xs:simpleContent of '" + name + "' extends '" + base.className + "', which has no"
                        + " simple content");
            }
            return base;
        }
        if (k.local.equals("complexContent")) {
            throw step.fail("the base '" + step.attr("base") + "' of '" + name + "' is not a complex type of the schema"
                    + (XS.equals(baseName.getNamespaceURI()) ? ": " + refusal("xs:" + baseName.getLocalPart(),
                    "as a base (any content)") : ""));
        }
        Simple s = simple.named(baseName, step);
        if (s == null) {
            throw step.fail("the base '" + step.attr("base") + "' of '" + name + "' names no type of the schema");
        }
        b.text = value(b, step, "value", new QName("", "value"), s, 1, 1, false, k.documentation());
        return null;
    }

    private static Set<String> namesOf(ClassShape base) {
        Set<String> out = new HashSet<>();
        for (Item i : base.attributes) {
            out.add(i.attribute);
        }
        names(base.content, out);
        if (base.text != null) {
            out.add(base.text.attribute);
        }
        return out;
    }

    private static void names(Group g, Set<String> out) {
        if (g == null) {
            return;
        }
        for (Object p : g.particles) {
            if (p instanceof Group) {
                names((Group) p, out);
            } else {
                out.add(((Item) p).attribute);
            }
        }
    }

    /** Notes the elements of an extended class's content, whose names the extension may not repeat. */
    private void collect(Build b, Group g) {
        if (g == null) {
            return;
        }
        for (Object p : g.particles) {
            if (p instanceof Group) {
                collect(b, (Group) p);
            } else {
                b.elements.put(((Item) p).name, typeOf.get(b.def.name));
            }
        }
    }

    private static boolean bool(Node n, String attribute) {
        String v = n.attr(attribute);
        try {
            return ValueTexts.parseBoolean(v.strip());
        } catch (IllegalArgumentException x) {
            throw n.fail("'" + attribute + "' of xs:" + n.local + " is '" + XmlNames.clip(v) + "', not a boolean");
        }
    }

    // ---------------------------------------------------------------- content

    private Group content(Build b, String name, Group already, Node k) {
        if (already != null) {
            throw k.fail("xs:complexType '" + name + "' has a second content model xs:" + k.local);
        }
        return group(b, k, 1, 1, new HashSet<>());
    }

    private static int[] occurs(Node n) {
        int[] o = {1, 1};
        for (int i = 0; i < 2; i++) {
            String what = i == 0 ? "minOccurs" : "maxOccurs";
            String v = n.attr(what);
            if (v == null) {
                continue;
            }
            if (i == 1 && v.strip().equals("unbounded")) {
                o[1] = -1;
                continue;
            }
            try {
                o[i] = Integer.parseInt(v.strip());
            } catch (NumberFormatException x) {
                o[i] = -2;
            }
            if (o[i] < 0) {
                throw n.fail(what + " '" + XmlNames.clip(v) + "' of xs:" + n.local + " is not a count");
            }
        }
        if (o[1] == 0 || o[1] > 0 && o[0] > o[1]) {
            throw n.fail("xs:" + n.local + (n.attr("name") != null ? " '" + n.attr("name") + "'" : n.attr("ref") != null
                    ? " '" + n.attr("ref") + "'" : "") + " has minOccurs " + o[0] + " and maxOccurs " + o[1]);
        }
        return o;
    }

    /** The product of two occurrence counts (-1: unbounded). */
    private static int times(int a, int b) {
        return a == -1 || b == -1 ? -1 : (int) Math.min(Integer.MAX_VALUE, (long) a * b);
    }

    /**
     * A sequence, choice, all or group reference at occurrence {@code min}..{@code max} of its
     * enclosing particles: a group that can repeat must hold one element, else the order of its
     * elements' values could not be kept apart in the class's attributes.
     */
    private Group group(Build b, Node g, int min, int max, Set<Node> refs) {
        int[] o = occurs(g);
        Node model = g;
        if (g.local.equals("group")) {
            QName ref = g.qname("ref");
            Node named = ref == null ? null : tree.groups.get(ref);
            if (named == null) {
                throw g.fail("xs:group " + (ref == null ? "has no ref" : "'" + g.attr("ref") + "' is not declared"));
            }
            if (!refs.add(named)) {
                throw g.fail("xs:group '" + g.attr("ref") + "' holds itself: its documents would never end");
            }
            model = XsdSimpleTypes.only(named, "xs:group '" + g.attr("ref") + "'", "sequence", "choice", "all");
        }
        int emin = times(min, o[0]);
        int emax = times(max, o[1]);
        Group.Kind kind = Group.Kind.valueOf(model.local.toUpperCase(java.util.Locale.ROOT));
        List<Object> particles = new ArrayList<>();
        int alternatives = 0;
        for (Node k : model.kids) {
            alternatives += k.local.equals("annotation") ? 0 : 1;
        }
        int itemMin = kind == Group.Kind.CHOICE && alternatives > 1 ? 0 : emin;
        for (Node k : model.kids) {
            switch (k.local) {
                case "annotation":
                    break;
                case "element":
                    particles.add(element(b, k, itemMin, emax));
                    break;
                case "sequence": case "choice": case "all": case "group":
                    if (kind == Group.Kind.ALL) {
                        throw k.fail(refusal("xs:" + k.local, "in xs:all"));
                    }
                    particles.add(group(b, k, itemMin, emax, refs));
                    break;
                default:
                    throw k.fail(refusal("xs:" + k.local, "in xs:" + model.local + " of class '" + b.def.name + "'"
                            + (k.local.equals("any") ? " (elements of any name have no attribute to fill)" : "")));
            }
        }
        if (model != g) {
            refs.remove(tree.groups.get(g.qname("ref")));
        }
        if (emax != 1 && o[1] != 1 && countItems(particles) > 1) {
            throw g.fail(refusal("xs:" + g.local + " with maxOccurs " + (o[1] < 0 ? "unbounded" : o[1]), "around"
                    + " several elements in class '" + b.def.name + "' (the order of their values among each other"
                    + " would be lost: let one element repeat, or give the repeated part a complex type)"));
        }
        return new Group(kind, o[0], o[1], List.copyOf(particles), model == g ? null : g.qname("ref").getLocalPart());
    }

    private static int countItems(List<Object> particles) {
        int n = 0;
        for (Object p : particles) {
            n += p instanceof Group ? countItems(((Group) p).particles) : 1;
        }
        return n;
    }

    private void refuseElementAttributes(Node el, boolean global) {
        for (Map.Entry<String, String> a : el.attrs.entrySet()) {
            switch (a.getKey()) {
                case "name": case "type": case "id": case "default": case "fixed": case "block": case "final":
                    break;
                case "ref": case "minOccurs": case "maxOccurs": case "form":
                    if (global) {
                        throw el.fail("attribute '" + a.getKey() + "' is not allowed on a top-level xs:element");
                    }
                    break;
                case "nillable":
                case "abstract":
                    if (bool(el, a.getKey())) {
                        throw el.fail(refusal(a.getKey() + "='true'", "on xs:element '" + el.attr("name") + "' ("
                                + (a.getKey().equals("nillable") ? "an element marked empty by xsi:nil and an absent"
                                + " one would read alike" : "an abstract element stands for a substitution group")
                                + ")"));
                    }
                    break;
                case "substitutionGroup":
                    throw el.fail(refusal("substitutionGroup", "on xs:element '" + el.attr("name") + "' (elements of"
                            + " other names standing for one would read alike)"));
                default:
                    throw el.fail(refusal("attribute '" + a.getKey() + "' of xs:element", "'" + el.attr("name") + "'"));
            }
        }
        for (Node k : el.kids) {
            if (!k.local.equals("annotation") && !k.local.equals("simpleType") && !k.local.equals("complexType")) {
                throw k.fail(refusal("xs:" + k.local, "in xs:element '" + el.attr("name") + "'"
                        + (k.local.matches("key|keyref|unique") ? " (identity constraints are not kept)" : "")));
            }
        }
    }

    /** The declaration a local element or attribute stands for: itself, or the top-level one its ref names. */
    private static Node declaration(Build b, Node at, Map<QName, Node> globals) {
        QName ref = at.qname("ref");
        if (ref == null) {
            if (at.attr("name") == null) {
                throw at.fail("an xs:" + at.local + " in class '" + b.def.name + "' has neither a name nor a ref");
            }
            return at;
        }
        Node decl = globals.get(ref);
        if (decl == null) {
            throw at.fail(at.local + " ref '" + at.attr("ref") + "' names no top-level " + at.local + " of the schema");
        }
        return decl;
    }

    /** Its name in documents: a ref's, or its own, in the target namespace when qualified. */
    private static QName nameOf(Node at, boolean qualifiedByDefault) {
        QName ref = at.qname("ref");
        if (ref != null) {
            return ref;
        }
        String local = at.attr("name").strip();
        if (local.isEmpty()) {
            throw at.fail("an xs:" + at.local + " has an empty name");
        }
        String form = at.attr("form");
        boolean q = form == null ? qualifiedByDefault : form.strip().equals("qualified");
        return new QName(q ? at.tns : "", local);
    }

    /** A local element or element reference at occurrence {@code min}..{@code max} of its groups. */
    private Item element(Build b, Node el, int min, int max) {
        refuseElementAttributes(el, false);
        int[] o = occurs(el);
        Node decl = declaration(b, el, tree.elements);
        QName name = nameOf(el, el.qualifiedElements);
        Node first = b.elements.putIfAbsent(name, el);
        if (first != null) {
            throw el.fail(refusal("xs:element '" + name.getLocalPart() + "'", "a second time in class '" + b.def.name
                    + "' (first at line " + first.line + "): the order of its values among the elements between"
                    + " would be lost"));
        }
        int emin = times(min, o[0]);
        int emax = times(max, o[1]);
        String doc = join(el.documentation(), decl == el ? null : decl.documentation());
        Node type = complexTypeOf(decl);
        if (type != null) {
            String child = classFor(type, decl, decl == el ? b.def.name : null);
            if (emin > 0) {
                mandatoryChildren.computeIfAbsent(b.def.name, x -> new ArrayList<>()).add(child);
            }
            String attribute = claim(b, name.getLocalPart(), false);
            if (decl.attr("default") != null || decl.attr("fixed") != null) {
                throw decl.fail(refusal("default or fixed value", "of element '" + name.getLocalPart() + "' of complex"
                        + " type"));
            }
            AttributeDef a = attribute(b, el, attribute, AttributeType.Relationship, emin, emax != 1, doc);
            a.setTargetNames(new String[] {child});
            a.setAggregationType(AggregationType.Composition);
            Facets.Builder f = new Facets.Builder();
            f.minItems = emax != 1 ? emin : 0;
            f.maxItems = emax != 1 ? emax : -1;
            a.setFacets(f.build());
            return new Item(Item.Kind.CHILD, name, attribute, o[0], o[1], false, child);
        }
        Simple s = simpleOf(decl, "element '" + name.getLocalPart() + "'");
        if (s.list && emax != 1) {
            throw el.fail(refusal("xs:element '" + name.getLocalPart() + "'", "with maxOccurs above 1 and a list type"
                    + " (a list of lists)"));
        }
        Item i = value(b, el, name.getLocalPart(), name, s, emin, emax, false, doc);
        defaults(b, decl, i);
        return new Item(i.kind, i.name, i.attribute, o[0], o[1], i.list, null);
    }

    private static String join(String a, String b) {
        return a == null ? b : b == null ? a : a + "\n\n" + b;
    }

    /** The simple type of an element or attribute declaration: its type, its anonymous one, or anySimpleType. */
    private Simple simpleOf(Node decl, String what) {
        for (Node k : decl.kids) {
            if (k.local.equals("simpleType")) {
                if (decl.attr("type") != null) {
                    throw decl.fail(what + " has a type and also an anonymous xs:simpleType");
                }
                return simple.of(k);
            }
        }
        QName t = decl.qname("type");
        if (t == null) {
            return simple.named(new QName(XS, "anySimpleType"), decl);
        }
        Simple s = simple.named(t, decl);
        if (s == null) {
            throw decl.fail("the type '" + decl.attr("type") + "' of " + what + (tree.complexTypes.containsKey(t)
                    ? " is a complex type, where a simple type is wanted" : " is not declared in the schema"));
        }
        return s;
    }

    /** The default and fixed value of a declaration, into its attribute's facets. */
    private static void defaults(Build b, Node decl, Item i) {
        String dflt = decl.attr("default");
        String fixed = decl.attr("fixed");
        if (dflt == null && fixed == null) {
            return;
        }
        if (dflt != null && fixed != null) {
            throw decl.fail("xs:" + decl.local + " '" + i.name.getLocalPart() + "' has both a default and a fixed value");
        }
        AttributeDef a = i.attribute == null ? null : b.def.attributes.getItem(i.attribute);
        if (a == null || a.type == AttributeType.Relationship) {
            throw decl.fail(refusal((dflt != null ? "default" : "fixed") + " value", "of an identifier or reference"));
        }
        Facets.Builder f = a.getFacets().toBuilder();
        f.defaultValue = dflt;
        f.fixedValue = fixed;
        a.setFacets(f.build());
    }

    /**
     * The item of a simple value (an element's, an XML attribute's or the simple content's) at
     * occurrence {@code min}..{@code max} and, but for an identifier, its attribute.
     */
    private Item value(Build b, Node decl, String local, QName name, Simple s, int min, int max, boolean xmlAttribute,
            String doc) {
        if ("ID".equals(s.identity)) {
            if (max != 1 || b.names.contains("\0id")) {
                throw decl.fail("'" + local + "' of class '" + b.def.name + "' is a second xs:ID of its instance or"
                        + " can repeat: an instance has one identifier");
            }
            b.names.add("\0id");
            return new Item(Item.Kind.ID, name, null, min, max, false, null);
        }
        String attribute = claim(b, local, xmlAttribute);
        // a list's element present holds the list's fewest values; an absent one none
        int fewest = s.list ? (min >= 1 ? s.facets.minItems : 0) : min;
        int most = s.list ? s.facets.maxItems : max;
        boolean multi = s.list || max != 1;
        Facets.Builder f = s.identity != null ? new Facets.Builder() : s.facets.build().toBuilder();
        f.minItems = multi ? fewest : 0;
        f.maxItems = multi ? most : -1;
        AttributeDef a = attribute(b, decl, attribute, s.identity != null ? AttributeType.Relationship : s.type(),
                fewest, multi, doc);
        try {
            if (s.maxLength > 0) {
                a.setLength(s.maxLength);
            }
            if (s.type() == AttributeType.Decimal && s.identity == null && (s.totalDigits > 0 || s.fractionDigits >= 0)) {
                a.setDigits(s.totalDigits, s.fractionDigits);
            }
            a.setFacets(f.build());
        } catch (IllegalArgumentException x) {
            throw decl.fail(x.getMessage());
        }
        return new Item(s.identity != null ? Item.Kind.REFERENCE : Item.Kind.VALUE, name, attribute, min, max, s.list,
                null);
    }

    /** Claims an attribute name in the class: an XML attribute's taken name gets "_attr", then "_2", …. */
    private static String claim(Build b, String local, boolean xmlAttribute) {
        String name = local.replaceAll("[^\\p{L}\\p{Nd}_-]", "_");
        if (!Character.isLetter(name.codePointAt(0)) && name.charAt(0) != '_') {
            name = "_" + name;
        }
        if (xmlAttribute && b.names.contains(name)) {
            name = name + "_attr";
        }
        String base = name;
        for (int i = 2; b.names.contains(name); i++) {
            name = base + "_" + i;
        }
        b.names.add(name);
        return name;
    }

    private static AttributeDef attribute(Build b, Node decl, String name, AttributeType type, int min, boolean multi,
            String doc) {
        AttributeDef a;
        try {
            a = new AttributeDef(name, type);
            a.setMultiValuation(multi);
            a.setMandatory(min >= 1);
            a.setQKAComment(doc);
            b.def.attributes.add(a);
        } catch (IllegalArgumentException x) {
            throw decl.fail("class '" + b.def.name + "': " + x.getMessage());
        }
        return a;
    }

    // ---------------------------------------------------------------- XML attributes

    private void attributes(Build b, String name, Node k, List<Item> into, Set<Node> groups) {
        switch (k.local) {
            case "anyAttribute":
                throw k.fail(refusal("xs:anyAttribute", "in class '" + name + "' (attributes of any name have no"
                        + " attribute to fill)"));
            case "attributeGroup": {
                QName ref = k.qname("ref");
                Node g = ref == null ? null : tree.attributeGroups.get(ref);
                if (g == null) {
                    throw k.fail("xs:attributeGroup " + (ref == null ? "has no ref" : "'" + k.attr("ref")
                            + "' is not declared"));
                }
                if (!groups.add(g)) {
                    throw k.fail("xs:attributeGroup '" + k.attr("ref") + "' holds itself");
                }
                int first = into.size();
                for (Node a : g.kids) {
                    if (!a.local.equals("annotation")) {
                        attributes(b, name, a, into, groups);
                    }
                }
                groups.remove(g);
                for (Item i : into.subList(first, into.size())) {
                    b.attributeGroups.put(i.name, ref.getLocalPart()); // the outermost group ends last
                }
                return;
            }
            case "attribute":
                into.add(xmlAttribute(b, k));
                return;
            default:
                throw k.fail(refusal("xs:" + k.local, "among the attributes of class '" + name + "'"));
        }
    }

    private Item xmlAttribute(Build b, Node at) {
        Node decl = declaration(b, at, tree.attributes);
        QName name = nameOf(at, at.qualifiedAttributes);
        for (String a : at.attrs.keySet()) {
            if (!List.of("name", "ref", "type", "use", "default", "fixed", "form", "id").contains(a)) {
                throw at.fail(refusal("attribute '" + a + "' of xs:attribute", "'" + name.getLocalPart() + "'"));
            }
        }
        String use = at.attr("use") == null ? "optional" : at.attr("use").strip();
        if (!use.equals("optional") && !use.equals("required")) {
            throw at.fail(refusal("use='" + use + "'", "on xs:attribute '" + name.getLocalPart() + "'"));
        }
        Node valued = at.attr("default") != null || at.attr("fixed") != null ? at : decl;
        Simple s = simpleOf(decl, "attribute '" + name.getLocalPart() + "'");
        int min = use.equals("required") ? 1 : 0;
        Item i = value(b, at, name.getLocalPart(), name, s, min, 1, true,
                join(at.documentation(), decl == at ? null : decl.documentation()));
        defaults(b, valued, i);
        return i;
    }

    // ---------------------------------------------------------------- recursion

    private void refuseEndlessNesting() {
        Map<String, Integer> state = new HashMap<>();
        for (String c : mandatoryChildren.keySet()) {
            List<String> path = new ArrayList<>();
            if (cycle(c, state, path)) {
                Node at = typeOf.get(path.get(0));
                throw at.fail("class '" + path.get(0) + "' always holds an element of " + Names.chain(path)
                        + ": its documents would never end (make one of those elements optional)");
            }
        }
    }

    private boolean cycle(String c, Map<String, Integer> state, List<String> path) {
        Integer s = state.get(c);
        if (s != null) {
            if (s == 1) {
                path.subList(0, path.indexOf(c)).clear();
                path.add(c);
            }
            return s == 1;
        }
        state.put(c, 1);
        path.add(c);
        for (String k : mandatoryChildren.getOrDefault(c, List.of())) {
            if (cycle(k, state, path)) {
                return true;
            }
        }
        path.remove(path.size() - 1);
        state.put(c, 2);
        return false;
    }
}
