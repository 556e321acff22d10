package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.XmlNames.XS;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import javax.xml.namespace.QName;
import javax.xml.stream.XMLStreamConstants;

/**
 * A data-oriented XSD and the local files it includes and imports, read into small trees of its
 * schema elements (each with its attributes, in-scope prefixes and position) and indexed by the
 * qualified names of its global components, for {@link XsdMapping} to walk in any order.
 * Includes and imports are confined by {@link XsdIncludes}. Foreign {@code xs:appinfo} and
 * attributes in other namespaces are for other applications and are not kept; text other than
 * an {@code xs:documentation}'s is refused by the reader.
 */
final class XsdTree {
    /** One element of a schema document. */
    static final class Node {
        final String local;
        final Map<String, String> attrs = new LinkedHashMap<>();
        final Map<String, String> prefixes;
        final String source;
        final int line;
        final int column;
        /** The target namespace of the schema document the node stands in ("" for none). */
        final String tns;
        /** The schema document's form defaults. */
        final boolean qualifiedElements;
        final boolean qualifiedAttributes;
        /** Whether its document is included without a target namespace: its references without one are to {@link #tns}. */
        final boolean chameleon;
        final List<Node> kids = new ArrayList<>();
        /** The text of an {@code xs:documentation}, or null. */
        String text;

        Node(String local, Map<String, String> prefixes, String source, int line, int column, Node schema) {
            this.local = local;
            this.prefixes = prefixes;
            this.source = source;
            this.line = line;
            this.column = column;
            this.tns = schema == null ? "" : schema.tns;
            this.qualifiedElements = schema != null && schema.qualifiedElements;
            this.qualifiedAttributes = schema != null && schema.qualifiedAttributes;
            this.chameleon = schema != null && schema.chameleon;
        }

        private Node(Node schemaStart, String tns, boolean qe, boolean qa, boolean chameleon) {
            this.local = schemaStart.local;
            this.prefixes = schemaStart.prefixes;
            this.source = schemaStart.source;
            this.line = schemaStart.line;
            this.column = schemaStart.column;
            this.tns = tns;
            this.qualifiedElements = qe;
            this.qualifiedAttributes = qa;
            this.chameleon = chameleon;
            this.attrs.putAll(schemaStart.attrs);
        }

        String attr(String name) {
            return attrs.get(name);
        }

        /** The child schema elements named {@code local}. */
        List<Node> all(String local) {
            List<Node> out = new ArrayList<>();
            for (Node k : kids) {
                if (k.local.equals(local)) {
                    out.add(k);
                }
            }
            return out;
        }

        /** The text of its {@code xs:annotation/xs:documentation}s joined by blank lines, or null. */
        String documentation() {
            StringBuilder b = null;
            for (Node a : all("annotation")) {
                for (Node d : a.all("documentation")) {
                    b = b == null ? new StringBuilder() : b.append("\n\n");
                    b.append(d.text);
                }
            }
            return b == null ? null : b.toString();
        }

        /** An attribute holding a QName, resolved through the prefixes in scope (a chameleon's none to its includer's). */
        QName qname(String attribute) {
            String t = attr(attribute);
            return t == null ? null : resolve(attribute, t);
        }

        /** A QName text found in {@code attribute}, resolved as {@link #qname} does. */
        QName resolve(String attribute, String text) {
            String t = text.strip();
            int colon = t.indexOf(':');
            String prefix = colon < 0 ? "" : t.substring(0, colon);
            String ns = prefixes.get(prefix);
            if (colon >= 0 && ns == null) {
                throw fail(attribute + " '" + t + "' of xs:" + local + " uses the undeclared prefix '" + prefix + "'");
            }
            ns = ns == null ? "" : ns;
            return new QName(ns.isEmpty() && chameleon ? tns : ns, t.substring(colon + 1));
        }

        XmlDocumentException fail(String message) {
            return new XmlDocumentException(source, line, column, message, null);
        }
    }

    /** The schema document first read: its namespace, prefixes and forms are the document shape's. */
    Node main;
    final Map<QName, Node> complexTypes = new LinkedHashMap<>();
    final Map<QName, Node> simpleTypes = new LinkedHashMap<>();
    final Map<QName, Node> elements = new LinkedHashMap<>();
    final Map<QName, Node> attributes = new LinkedHashMap<>();
    final Map<QName, Node> groups = new LinkedHashMap<>();
    final Map<QName, Node> attributeGroups = new LinkedHashMap<>();
    /** The imports of the first schema document: namespace to schemaLocation as written. */
    final Map<String, String> imports = new LinkedHashMap<>();

    private final XsdIncludes includes;
    private String expect;
    private boolean including;

    private XsdTree(Path file, String refusal) {
        includes = new XsdIncludes(file, refusal);
    }

    /** Reads the schema {@code src} and what it includes and imports. */
    static XsdTree read(XmlInput.Src src) {
        XsdTree t = new XsdTree(src.file, src.file == null
                ? "a schema given as a string may not include or import other schemas" : null);
        t.document(src);
        return t;
    }

    private void document(XmlInput.Src src) {
        try (XmlInput.In in = src.open()) {
            int e = in.nextTag("the prolog");
            if (e != XMLStreamConstants.START_ELEMENT || !in.is(XS, "schema")) {
                throw in.fail("the document element is " + (e == XMLStreamConstants.START_ELEMENT ? in.qname()
                        + " in namespace '" + in.nsOf() + "'" : "missing") + ", expected xs:schema");
            }
            Node start = element(in, null);
            String declared = start.attrs.getOrDefault("targetNamespace", "");
            if (expect != null && !declared.equals(expect) && !(including && declared.isEmpty())) {
                throw start.fail("the " + (including ? "included" : "imported") + " schema has "
                        + (declared.isEmpty() ? "no targetNamespace" : "targetNamespace '" + declared + "'") + ", not "
                        + (expect.isEmpty() ? "none" : "'" + expect + "'") + (including ? " as the schema including it"
                        : " as its xs:import says"));
            }
            String tns = declared.isEmpty() && including ? expect : declared;
            start.prefixes.putIfAbsent("", "");
            Node schema = new Node(start, tns, "qualified".equals(start.attr("elementFormDefault")),
                    "qualified".equals(start.attr("attributeFormDefault")), !tns.equals(declared));
            if (main == null) {
                main = schema;
            }
            children(in, schema, schema);
            if (in.nextTag("the end of the document") != XMLStreamConstants.END_DOCUMENT) {
                throw in.fail("element " + in.qname() + " after the schema");
            }
            for (Node k : schema.kids) {
                global(k);
            }
        }
    }

    private void global(Node k) {
        switch (k.local) {
            case "include":
            case "import":
                return; // read where they stand
            case "complexType": put(complexTypes, k); return;
            case "simpleType": put(simpleTypes, k); return;
            case "element": put(elements, k); return;
            case "attribute": put(attributes, k); return;
            case "group": put(groups, k); return;
            case "attributeGroup": put(attributeGroups, k); return;
            case "annotation": return;
            default:
                throw k.fail(XsdMapping.refusal("xs:" + k.local, "at the top level of a schema"));
        }
    }

    private static void put(Map<QName, Node> into, Node k) {
        String name = k.attr("name");
        if (name == null || name.isBlank()) {
            throw k.fail("a top-level xs:" + k.local + " has " + (name == null ? "no" : "an empty") + " name");
        }
        Node first = into.putIfAbsent(new QName(k.tns, name), k);
        if (first != null) {
            throw k.fail("xs:" + k.local + " '" + name + "' is declared twice (first in " + first.source + " at line "
                    + first.line + ")");
        }
    }

    /** The node of the element the reader is on (not its content). */
    private static Node element(XmlInput.In in, Node schema) {
        Map<String, String> prefixes = new LinkedHashMap<>();
        Node n = new Node(in.r.getLocalName(), prefixes, in.source, in.line(), in.column(), schema);
        // the prefixes in scope: those declared here and above, as the reader's context answers them
        for (int i = 0; i < in.r.getNamespaceCount(); i++) {
            String p = in.r.getNamespacePrefix(i);
            prefixes.put(p == null ? "" : p, in.r.getNamespaceURI(i) == null ? "" : in.r.getNamespaceURI(i));
        }
        for (int i = 0; i < in.r.getAttributeCount(); i++) {
            String ns = in.r.getAttributeNamespace(i);
            if (ns == null || ns.isEmpty()) {
                n.attrs.put(in.r.getAttributeLocalName(i), in.r.getAttributeValue(i));
            } // xml:lang and attributes in other namespaces are for other readers of the schema
        }
        return n;
    }

    /** Reads the content of the schema element the reader is on into {@code parent}. */
    private void children(XmlInput.In in, Node parent, Node schema) {
        while (in.nextTag("xs:" + parent.local) == XMLStreamConstants.START_ELEMENT) {
            if (!XS.equals(in.nsOf())) {
                throw in.fail("element " + in.qname() + " (namespace '" + in.nsOf() + "') is not a schema construct");
            }
            Node k = element(in, schema);
            inherit(parent, k);
            parent.kids.add(k);
            switch (k.local) {
                case "appinfo":
                    in.skip(); // for other applications
                    break;
                case "documentation":
                    k.text = in.text("xs:documentation");
                    break;
                case "include":
                case "import":
                    if (parent != schema) {
                        throw k.fail(XsdMapping.refusal("xs:" + k.local, "inside xs:" + parent.local));
                    }
                    include(in, k);
                    break;
                case "redefine":
                case "override":
                    throw k.fail(XsdMapping.refusal("xs:" + k.local, "(a schema that changes another's components"
                            + " is not mapped: copy the components you change)"));
                default:
                    children(in, k, schema);
            }
        }
    }

    /** Namespace bindings of ancestors stay in scope for QName values. */
    private static void inherit(Node parent, Node k) {
        for (Map.Entry<String, String> e : parent.prefixes.entrySet()) {
            k.prefixes.putIfAbsent(e.getKey(), e.getValue());
        }
    }

    private void include(XmlInput.In in, Node k) {
        boolean isInclude = k.local.equals("include");
        if (!isInclude && expect == null && k.attr("schemaLocation") != null) {
            imports.putIfAbsent(k.attr("namespace") == null ? "" : k.attr("namespace"), k.attr("schemaLocation"));
        }
        Path file = includes.next(in);
        in.skip();
        if (file == null) {
            return;
        }
        String savedExpect = expect;
        boolean savedIncluding = including;
        String ns = isInclude ? k.tns : k.attr("namespace");
        expect = ns == null ? "" : ns;
        including = isInclude;
        try {
            includes.within(file, () -> document(XmlInput.Src.ofFile("XSD", file.toString(), "insertSchemaFile")));
        } finally {
            expect = savedExpect;
            including = savedIncluding;
        }
    }
}
