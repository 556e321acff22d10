package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.XmlNames.XS;

import com.velmora.tessara.kdmreplica.DocumentShape.ClassShape;
import com.velmora.tessara.kdmreplica.DocumentShape.Group;
import com.velmora.tessara.kdmreplica.DocumentShape.Item;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.io.Writer;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.locks.Lock;
import javax.xml.namespace.QName;

/**
 * Writes the schema of a {@link DocumentShape} back as the user wrote it: the same target
 * namespace, prefixes and forms, the document elements, a named complex type per class of a
 * named type and an anonymous one inside the element of each other class, the elements and
 * attributes in their order with their occurrences, the named groups, the named simple types with
 * their facets, the named attribute groups, and the classes' and attributes' comments as
 * documentation. A simple type derived from another named one comes back as a restriction of
 * its built-in type with all its facets: the same constraints, which reading it again maps alike.
 */
final class XsdShapeWriter {
    private final DocumentShape shape;
    private final Replica replica;
    private final XmlOutput out = new XmlOutput(true);
    private final String xs;
    private final String tnsPrefix;
    private final Map<String, Facets> namedTypes = new LinkedHashMap<>();
    private final Map<String, AttributeDef> namedTypeOwners = new LinkedHashMap<>();
    private final Set<String> namedLists = new HashSet<>();
    private final Set<String> inlined = new HashSet<>();
    /** The named attribute groups referred to: the class and attributes of their first reference. */
    private final Map<String, Object[]> attributeGroups = new LinkedHashMap<>();
    /** The global elements of simple type referred to: the class and item of their first reference. */
    private final Map<QName, Object[]> valueElements = new LinkedHashMap<>();
    /** The prefix of each imported namespace. */
    private final Map<String, String> importPrefixes = new LinkedHashMap<>();
    /** The named groups referred to: the class and group of their first reference. */
    private final Map<String, Object[]> namedGroups = new LinkedHashMap<>();

    private XsdShapeWriter(DocumentShape shape, Replica replica) {
        this.shape = shape;
        this.replica = replica;
        String x = null;
        String t = null;
        for (Map.Entry<String, String> e : shape.prefixes.entrySet()) {
            // the schema's own names are written with a prefix, even where the user made its namespace the default
            x = x == null && !e.getKey().isEmpty() && e.getValue().equals(XS) ? e.getKey() : x;
            t = t == null && !shape.targetNamespace.isEmpty() && e.getValue().equals(shape.targetNamespace)
                    ? e.getKey() : t;
        }
        String free = "xs";
        for (int i = 2; x == null && shape.prefixes.containsKey(free); i++) {
            free = "xs" + i;
        }
        this.xs = x == null ? free : x;
        for (String ns : shape.imports.keySet()) {
            String p = null;
            for (Map.Entry<String, String> e : shape.prefixes.entrySet()) {
                p = p == null && !e.getKey().isEmpty() && e.getValue().equals(ns) ? e.getKey() : p;
            }
            for (int i = 1; p == null; i++) {
                p = shape.prefixes.containsKey("ns" + i) ? null : "ns" + i;
            }
            importPrefixes.put(ns, p);
        }
        this.tnsPrefix = t != null ? t : shape.targetNamespace.isEmpty() ? "" : "tns";
    }

    static void write(DocumentShape shape, Replica replica, Writer w) {
        if (shape == null || replica == null || w == null) {
            throw new IllegalArgumentException("writing a user's schema: the " + (shape == null ? "document shape"
                    : replica == null ? "replica" : "writer") + " is null");
        }
        Lock l = replica.rw.readLock();
        l.lock();
        String text;
        try {
            text = new XsdShapeWriter(shape, replica).document();
        } finally {
            l.unlock();
        }
        try {
            w.write(text);
            w.flush();
        } catch (IOException e) {
            throw new UncheckedIOException("writing the schema of replica '" + replica.name + "': "
                    + XmlInput.describe(e), e);
        }
    }

    private String document() {
        out.startDocument();
        start("schema");
        Set<String> declared = new HashSet<>();
        for (Map.Entry<String, String> e : shape.prefixes.entrySet()) {
            out.namespace(e.getKey(), e.getValue());
            declared.add(e.getKey());
        }
        if (!declared.contains(xs)) {
            out.namespace(xs, XS);
        }
        if (!shape.targetNamespace.isEmpty() && !declared.contains(tnsPrefix)) {
            out.namespace(tnsPrefix, shape.targetNamespace);
        }
        importPrefixes.forEach((ns, p) -> {
            if (!declared.contains(p)) {
                out.namespace(p, ns);
            }
        });
        if (!shape.targetNamespace.isEmpty()) {
            out.attr("targetNamespace", shape.targetNamespace);
        }
        if (shape.elementsQualified) {
            out.attr("elementFormDefault", "qualified");
        }
        if (shape.attributesQualified) {
            out.attr("attributeFormDefault", "qualified");
        }
        shape.imports.forEach((ns, location) -> {
            empty("import");
            if (!ns.isEmpty()) {
                out.attr("namespace", ns);
            }
            out.attr("schemaLocation", location);
        });
        for (Map.Entry<QName, String> root : shape.roots.entrySet()) {
            if (imported(root.getKey())) {
                continue; // declared by the imported schema
            }
            local(root.getKey(), "a document element");
            ClassShape c = shape.classes.get(root.getValue());
            start("element");
            out.attr("name", root.getKey().getLocalPart());
            childType(c, null);
            out.end();
        }
        for (ClassShape c : shape.classes.values()) {
            if (!c.anonymous && !imported(c.typeName)) {
                complexType(c);
            }
        }
        // a named group's particles may use more named groups and types: written until none is left
        Set<String> groupsDone = new HashSet<>();
        while (groupsDone.size() < namedGroups.size()) {
            for (Map.Entry<String, Object[]> e : new ArrayList<>(namedGroups.entrySet())) {
                if (groupsDone.add(e.getKey())) {
                    start("group");
                    out.attr("name", e.getKey());
                    modelGroup((ClassDef) e.getValue()[0], (Group) e.getValue()[1], false);
                    out.end();
                }
            }
        }
        for (Map.Entry<String, Object[]> e : attributeGroups.entrySet()) {
            start("attributeGroup");
            out.attr("name", e.getKey());
            @SuppressWarnings("unchecked")
            List<Item> members = (List<Item>) e.getValue()[1];
            for (Item i : members) {
                attribute((ClassDef) e.getValue()[0], i);
            }
            out.end();
        }
        for (Map.Entry<QName, Object[]> e : valueElements.entrySet()) {
            local(e.getKey(), "element");
            start("element");
            out.attr("name", e.getKey().getLocalPart());
            valueType((ClassDef) e.getValue()[0], (Item) e.getValue()[1]);
            out.end();
        }
        for (Map.Entry<String, Facets> e : namedTypes.entrySet()) {
            start("simpleType");
            out.attr("name", e.getKey());
            simpleBody(e.getValue(), namedTypeOwners.get(e.getKey()), namedLists.contains(e.getKey()));
            out.end();
        }
        out.end();
        // elements written without content close at once
        return EMPTY.matcher(out.finish()).replaceAll("<$1$2/>");
    }

    private static final java.util.regex.Pattern EMPTY = java.util.regex.Pattern.compile("<([\\w:]+)([^<>]*)></\\1>");

    private void start(String local) {
        out.start(xs, local, XS);
    }

    private void empty(String local) {
        out.empty(xs, local, XS);
    }

    /** Refuses a name no single schema document of the target namespace can declare. */
    private void local(QName name, String what) {
        String ns = name.getNamespaceURI();
        if (!ns.isEmpty() && !ns.equals(shape.targetNamespace)) {
            throw new IllegalStateException("writing the schema of replica '" + replica.name + "': " + what + " '"
                    + name.getLocalPart() + "' is in namespace '" + ns + "', which the schema of namespace '"
                    + shape.targetNamespace + "' cannot declare (it came from an imported schema)");
        }
    }

    private String ref(String local) {
        return tnsPrefix.isEmpty() ? local : tnsPrefix + ":" + local;
    }

    /** A reference to a component of the target namespace or of an imported one. */
    private String ref(QName name) {
        String p = imported(name) ? importPrefixes.get(name.getNamespaceURI()) : tnsPrefix;
        return p.isEmpty() ? name.getLocalPart() : p + ":" + name.getLocalPart();
    }

    private boolean imported(QName name) {
        return !name.getNamespaceURI().equals(shape.targetNamespace) && importPrefixes.containsKey(name.getNamespaceURI());
    }

    /**
     * The type of an element of class {@code c} with its documentation: its name, or its anonymous
     * type written here, in the first element of it.
     */
    private void childType(ClassShape c, String comment) {
        boolean inline = c.anonymous && inlined.add(c.className);
        if (c.anonymous && !inline) {
            throw new IllegalStateException("writing the schema of replica '" + replica.name + "': class '" + c.className
                    + "' has an anonymous type, which only one element can declare");
        }
        if (!inline) {
            out.attr("type", ref(c.typeName));
        }
        documentation(comment);
        if (inline) {
            complexType(c);
        }
    }

    private ClassDef def(String className) {
        Model m = replica.models.byName.get(className);
        if (m == null) {
            throw new IllegalStateException("writing the schema of replica '" + replica.name + "': the replica has no"
                    + " class '" + className + "' of the document shape");
        }
        return m.classDef;
    }

    private void documentation(String comment) {
        if (comment != null && !comment.isEmpty()) {
            start("annotation");
            start("documentation");
            out.text(comment);
            out.end();
            out.end();
        }
    }

    private void complexType(ClassShape c) {
        ClassDef d = def(c.className);
        start("complexType");
        if (!c.anonymous) {
            local(c.typeName, "complex type");
            out.attr("name", c.typeName.getLocalPart());
        }
        if (d.abstractClass) {
            out.attr("abstract", "true");
        }
        documentation(d.comment);
        ClassShape base = c.base == null ? null : shape.classes.get(c.base);
        boolean simpleContent = c.text != null;
        if (base != null || simpleContent) {
            start(simpleContent ? "simpleContent" : "complexContent");
            AttributeDef v = base == null ? d.attributes.getItem(c.text.attribute) : null;
            if (v != null) {
                documentation(v.comment); // the simple content's, the comment of its value
            }
            start("extension");
            if (v == null) {
                out.attr("base", ref(base.typeName));
            } else {
                Facets f = v.getFacets();
                out.attr("base", f.typeName != null ? named(f, v, false) : xs + ":" + f.builtin);
            }
        }
        if (c.ownContent != null) {
            group(d, c.ownContent);
        }
        Set<String> groupsHere = new HashSet<>();
        for (Item i : c.ownAttributes) {
            String g = c.attributeGroups.get(i.name);
            if (g == null) {
                attribute(d, i);
            } else if (groupsHere.add(g)) {
                empty("attributeGroup");
                out.attr("ref", ref(g));
                List<Item> members = new ArrayList<>();
                for (Item m : c.ownAttributes) {
                    if (g.equals(c.attributeGroups.get(m.name))) {
                        members.add(m);
                    }
                }
                attributeGroups.putIfAbsent(g, new Object[] {d, members});
            }
        }
        if (base != null || simpleContent) {
            out.end();
            out.end();
        }
        out.end();
    }

    private static String occurs(int n) {
        return n < 0 ? "unbounded" : Integer.toString(n);
    }

    private void occurrences(int min, int max) {
        if (min != 1) {
            out.attr("minOccurs", occurs(min));
        }
        if (max != 1) {
            out.attr("maxOccurs", occurs(max));
        }
    }

    private void group(ClassDef d, Group g) {
        if (g.groupName != null) {
            empty("group");
            out.attr("ref", ref(g.groupName));
            occurrences(g.minOccurs, g.maxOccurs);
            namedGroups.putIfAbsent(g.groupName, new Object[] {d, g});
            return;
        }
        modelGroup(d, g, true);
    }

    /** A sequence, choice or all, with its occurrences unless it is the body of a named group. */
    private void modelGroup(ClassDef d, Group g, boolean occurs) {
        start(g.kind.name().toLowerCase(java.util.Locale.ROOT));
        if (occurs) {
            occurrences(g.minOccurs, g.maxOccurs);
        }
        for (Object p : g.particles) {
            if (p instanceof Group) {
                group(d, (Group) p);
            } else {
                element(d, (Item) p);
            }
        }
        out.end();
    }

    private void element(ClassDef d, Item i) {
        String rootClass = shape.roots.get(i.name);
        start("element");
        boolean global = shape.valueElements.contains(i.name) && i.kind != Item.Kind.CHILD;
        if (global && !imported(i.name)) {
            valueElements.putIfAbsent(i.name, new Object[] {d, i});
        }
        if (imported(i.name) || global || rootClass != null && (i.kind != Item.Kind.CHILD
                || rootClass.equals(i.childClass))) {
            out.attr("ref", ref(i.name));
            occurrences(i.minOccurs, i.maxOccurs);
            out.end();
            return;
        }
        local(i.name, "element");
        out.attr("name", i.name.getLocalPart());
        form(i.name, shape.elementsQualified);
        occurrences(i.minOccurs, i.maxOccurs);
        if (i.kind == Item.Kind.CHILD) {
            childType(shape.classes.get(i.childClass), d.attributes.getItem(i.attribute).comment);
        } else {
            valueType(d, i);
        }
        out.end();
    }

    private void form(QName name, boolean qualifiedByDefault) {
        if (shape.targetNamespace.isEmpty()) {
            return;
        }
        boolean q = !name.getNamespaceURI().isEmpty();
        if (q != qualifiedByDefault) {
            out.attr("form", q ? "qualified" : "unqualified");
        }
    }

    private void attribute(ClassDef d, Item i) {
        local(i.name, "attribute");
        start("attribute");
        out.attr("name", i.name.getLocalPart());
        form(i.name, shape.attributesQualified);
        if (i.minOccurs >= 1) {
            out.attr("use", "required");
        }
        valueType(d, i);
        out.end();
    }

    /** The type, default and fixed value and documentation of a simple-typed element or attribute. */
    private void valueType(ClassDef d, Item i) {
        if (i.kind == Item.Kind.ID || i.kind == Item.Kind.REFERENCE) {
            out.attr("type", xs + ":" + (i.kind == Item.Kind.ID ? "ID" : i.list ? "IDREFS" : "IDREF"));
            if (i.attribute != null) {
                documentation(d.attributes.getItem(i.attribute).comment);
            }
            return;
        }
        AttributeDef a = d.attributes.getItem(i.attribute);
        Facets f = a.getFacets();
        boolean inline = f.typeName == null && (narrowed(f, a) || i.list && !isNmtokens(f));
        if (!inline) {
            out.attr("type", f.typeName != null ? named(f, a, i.list) : xs + ":" + (i.list ? "NMTOKENS" : f.builtin));
        }
        if (f.defaultValue != null) {
            out.attr("default", f.defaultValue);
        }
        if (f.fixedValue != null) {
            out.attr("fixed", f.fixedValue);
        }
        documentation(a.comment);
        if (inline) {
            start("simpleType");
            simpleBody(f, a, i.list);
            out.end();
        }
    }

    private static boolean isNmtokens(Facets f) {
        return "NMTOKEN".equals(f.builtin);
    }

    /** The name of a named simple type (of a list of values when {@code list}), noted to be written once. */
    private String named(Facets f, AttributeDef a, boolean list) {
        namedTypes.putIfAbsent(f.typeName, f);
        namedTypeOwners.putIfAbsent(f.typeName, a);
        if (list) {
            namedLists.add(f.typeName);
        }
        return ref(f.typeName);
    }

    /** Whether the facets narrow their built-in type beyond what it implies itself. */
    private static boolean narrowed(Facets f, AttributeDef a) {
        Facets.Builder b = XsdBuiltins.facets(XsdBuiltins.of(f.builtin));
        return f.enumeration != null || f.length >= 0 || f.minLength >= 0 || a.length > 0 || a.totalDigits > 0
                || a.fractionDigits != XsdBuiltins.of(f.builtin).fractionDigits || !f.patterns.equals(b.patterns)
                || !same(f.minInclusive, b.minInclusive) || !same(f.maxInclusive, b.maxInclusive)
                || f.minExclusive != null || f.maxExclusive != null || f.whitespace != b.whitespace;
    }

    private static boolean same(String a, String b) {
        return a == null ? b == null : a.equals(b);
    }

    /** A simple type's restriction (of a list when {@code list}) with the facets beyond its built-in's. */
    private void simpleBody(Facets f, AttributeDef a, boolean list) {
        XsdBuiltins.Builtin b = XsdBuiltins.of(f.builtin);
        Facets.Builder implied = XsdBuiltins.facets(b);
        if (list) {
            boolean counted = f.minItems > 0 || f.maxItems >= 0;
            if (counted) {
                start("restriction");
                start("simpleType");
            }
            start("list");
            if (narrowed(f, a)) {
                start("simpleType");
                simpleBody(f, a, false);
                out.end();
            } else {
                out.attr("itemType", xs + ":" + f.builtin);
            }
            out.end();
            if (counted) {
                out.end();
                if (f.minItems > 0) {
                    facet("minLength", Integer.toString(f.minItems));
                }
                if (f.maxItems >= 0) {
                    facet("maxLength", Integer.toString(f.maxItems));
                }
                out.end();
            }
            return;
        }
        // the patterns of each step were joined as alternatives; the steps apply all, one restriction each
        List<String> steps = new ArrayList<>();
        for (int k = 0; k < f.patterns.size(); k++) {
            if (k >= implied.patterns.size() || !f.patterns.get(k).equals(implied.patterns.get(k))) {
                steps.add(f.patterns.get(k));
            }
        }
        for (int k = 1; k < steps.size(); k++) {
            start("restriction");
            start("simpleType");
        }
        start("restriction");
        out.attr("base", xs + ":" + f.builtin);
        if (f.enumeration != null) {
            for (String v : f.enumeration) {
                facet("enumeration", v);
            }
        }
        if (!steps.isEmpty()) {
            facet("pattern", steps.get(0));
        }
        if (f.length >= 0) {
            facet("length", Integer.toString(f.length));
        }
        if (f.minLength >= 0) {
            facet("minLength", Integer.toString(f.minLength));
        }
        if (a.length > 0) {
            facet("maxLength", Integer.toString(a.length));
        }
        if (!same(f.minInclusive, implied.minInclusive) && f.minInclusive != null) {
            facet("minInclusive", f.minInclusive);
        }
        if (!same(f.maxInclusive, implied.maxInclusive) && f.maxInclusive != null) {
            facet("maxInclusive", f.maxInclusive);
        }
        if (f.minExclusive != null) {
            facet("minExclusive", f.minExclusive);
        }
        if (f.maxExclusive != null) {
            facet("maxExclusive", f.maxExclusive);
        }
        if (a.totalDigits > 0) {
            facet("totalDigits", Integer.toString(a.totalDigits));
        }
        if (a.fractionDigits >= 0 && a.fractionDigits != b.fractionDigits) {
            facet("fractionDigits", Integer.toString(a.fractionDigits));
        }
        if (f.whitespace != implied.whitespace) {
            facet("whiteSpace", f.whitespace.name().toLowerCase(java.util.Locale.ROOT));
        }
        out.end();
        for (int k = 1; k < steps.size(); k++) {
            out.end();
            facet("pattern", steps.get(k));
            out.end();
        }
    }

    private void facet(String name, String value) {
        empty(name);
        out.attr("value", value);
    }

    /** What a class is made of, to tell whether a replica's class is the one a schema makes. */
    static String signature(ClassDef c) {
        List<String> parts = new ArrayList<>();
        parts.add(c.name + "(" + c.superName + ")" + c.abstractClass);
        for (AttributeDef a : c.attributes.items) {
            Facets f = a.getFacets();
            parts.add(String.join(" ", a.name, a.type.name(), String.valueOf(a.multi), String.valueOf(a.mandatory),
                    String.valueOf(a.length), a.totalDigits + "/" + a.fractionDigits, String.join(",", a.targetNames),
                    a.aggregation.name(), f.builtin, f.typeName, String.valueOf(f.enumeration), String.valueOf(f.length),
                    String.valueOf(f.minLength), String.valueOf(f.patterns), f.minInclusive, f.maxInclusive,
                    f.minExclusive, f.maxExclusive, f.whitespace.name(), f.defaultValue, f.fixedValue,
                    f.minItems + ".." + f.maxItems));
        }
        return String.join("\n", parts);
    }
}
