package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.XmlNames.NS;
import static com.velmora.tessara.kdmreplica.XmlNames.XS;

import com.velmora.tessara.kdmreplica.XsdBuilder.DeclaredElement;
import com.velmora.tessara.kdmreplica.XsdBuilder.DeclaredType;
import com.velmora.tessara.kdmreplica.XsdBuilder.Doc;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import javax.xml.stream.XMLStreamConstants;

/**
 * Reads W3C XML Schemas into a replica's schema: the schemas {@link XsdWriter} writes (whose
 * {@code xs:appinfo} gives every property exactly) and hand-written ones of the same shape:
 *
 * <ul>
 * <li>named {@code xs:complexType}s, one per class (optionally {@code abstract}), holding an
 * {@code xs:sequence} of {@code xs:element}s, one per attribute, or an
 * {@code xs:complexContent/xs:extension} of the super class's type with such a sequence;</li>
 * <li>element types {@code xs:int} or {@code xs:integer} (Integer), {@code xs:long} (Long), {@code xs:double},
 * {@code xs:string}, {@code xs:dateTime} (Date), {@code xs:boolean}, {@code xs:base64Binary}
 * (Binary), {@code xs:decimal} (Decimal), or a complex type of the schema (a Relationship to that
 * class);</li>
 * <li>{@code minOccurs} 1 (XSD's default) for mandatory or 0, {@code maxOccurs} 1 or
 * {@code unbounded} for multi-valued ({@code nillable} only then: an empty array), an anonymous
 * {@code xs:simpleType} restriction of {@code xs:string} or {@code xs:base64Binary} with
 * {@code xs:maxLength} for the length, or of {@code xs:decimal} with {@code xs:totalDigits} and
 * {@code xs:fractionDigits} for a Decimal's digit limits;</li>
 * <li>the {@code xs:documentation} (text only, one) of a class's {@code xs:complexType} or an
 * attribute's {@code xs:element}: its comment;</li>
 * <li>the {@code targetNamespace}: the classes' schema namespace; type references resolve
 * through their namespace (the replica's own namespace and no namespace are one), to classes of
 * the schemas read or of the replica;</li>
 * <li>global {@code xs:element}s with a named type (document elements: ignored), annotations,
 * and {@code xs:include}/{@code xs:import} of local files in the directory of a schema read from a
 * file (or below it). URLs, files elsewhere, and includes from a schema given as a string are
 * refused without being read.</li>
 * </ul>
 *
 * Anything else is refused with an {@link XmlDocumentException} naming the construct and its line:
 * nothing of a schema is dropped silently but foreign {@code xs:appinfo}, which is for other
 * applications, and the document elements. Classes are named without namespace in a replica (its
 * documents name an instance's class by name alone), so two classes of one name in different
 * namespaces are refused.
 * This class walks the grammar; {@link XsdIncludes} confines and reads the included files,
 * {@link XsdAppinfo} decodes the appinfo and {@link XsdBuilder} builds the classes, which join the
 * replica through {@link Staging}: on any error the replica is unchanged.
 */
final class XsdReader {
    private static final Set<String> RESERVED = Set.of(XsdWriter.DOCUMENT_TYPE, XsdWriter.INSTANCE_ATTRIBUTES,
            XsdWriter.STATE_LIST, XsdWriter.STRING_TYPE, XsdWriter.DOUBLE_TYPE, XsdWriter.REF_TYPE);
    private static final String SUPPORTED = "supported: named xs:complexType with xs:sequence of typed xs:element,"
            + " xs:complexContent/xs:extension, minOccurs 0 or 1, maxOccurs 1 or unbounded, xs:maxLength,"
            + " xs:totalDigits, xs:fractionDigits, xs:length, xs:minLength, xs:enumeration, xs:pattern, xs:whiteSpace,"
            + " xs:minInclusive, xs:maxInclusive, xs:minExclusive, xs:maxExclusive,"
            + " xs:annotation, xs:include and xs:import of local files";

    private final XsdIncludes includes;
    private final List<DeclaredType> types = new ArrayList<>();
    /** The namespaces ({@link XsdBuilder#key}) the schemas read declare classes in. */
    private final Set<String> defined = new HashSet<>();
    /** For a document being included or imported: the target namespace it must have (null: any). */
    private String expect;
    /** Whether the document being read is included (then it may have no target namespace). */
    private boolean including;
    /** The target namespace of the document being read ("" for none), and whether ours wrote it. */
    private String docNs = "";
    private boolean docOurs;
    /** An included document without target namespace: its references without namespace are to docNs. */
    private boolean chameleon;

    private XsdReader(Path schemaFile, String refusal) {
        this.includes = new XsdIncludes(schemaFile, refusal);
    }

    // ---------------------------------------------------------------- entry points

    /** {@code Replica.insertSchemaString} / {@code insertSchemaFile}. */
    static void insert(Replica r, XmlInput.Src src) {
        XsdReader rd = new XsdReader(src.file, src.file == null
                ? "a schema given as a string may not include or import other schemas" : null);
        rd.parseDocument(src);
        try (Staging st = new Staging(r)) {
            rd.apply(st);
            st.finish();
        }
    }

    /** A reader for a schema embedded in a document: it may not include anything. */
    static XsdReader embedded() {
        return new XsdReader(null, "a schema embedded in a document may not include or import other schemas");
    }

    /** A reader for the schema file a document names as its schema location. */
    static XsdReader forFile(Path file) {
        return new XsdReader(file, null);
    }

    /** Adds the classes read to a staging (caller finishes or abandons it). */
    void apply(Staging st) {
        XsdBuilder.apply(st, types, defined);
    }

    /** Reads a whole schema document. */
    void parseDocument(XmlInput.Src src) {
        try (XmlInput.In in = src.open()) {
            int e = in.nextTag("the prolog");
            if (e != XMLStreamConstants.START_ELEMENT || !in.is(XS, "schema")) {
                throw in.fail("the document element is " + (e == XMLStreamConstants.START_ELEMENT ? in.qname()
                        + " in namespace '" + in.nsOf() + "'" : "missing") + ", expected xs:schema");
            }
            parseSchema(in);
            if (in.nextTag("the end of the document") != XMLStreamConstants.END_DOCUMENT) {
                throw in.fail("element " + in.qname() + " after the schema");
            }
        }
    }

    // ---------------------------------------------------------------- parsing

    private static XmlDocumentException unsupported(XmlInput.In in, String where) {
        return in.fail("the construct " + in.qname() + " is not supported " + where + " (" + SUPPORTED + ")");
    }

    private static XmlDocumentException unsupportedAttr(XmlInput.In in, int i) {
        return in.fail("attribute '" + in.attrName(i) + "' of " + in.qname() + " is not supported (" + SUPPORTED
                + ")");
    }

    /** Whether attribute {@code i} of the element the reader is on has no namespace. */
    static boolean plain(XmlInput.In in, int i) {
        String ns = in.r.getAttributeNamespace(i);
        return ns == null || ns.isEmpty();
    }

    /** Parses an {@code xs:schema} element; the reader is on its start tag and ends on its end tag. */
    void parseSchema(XmlInput.In in) {
        String tns = null;
        for (int i = 0; i < in.r.getAttributeCount(); i++) {
            String n = in.r.getAttributeLocalName(i);
            if (!plain(in, i)) {
                if (!javax.xml.XMLConstants.XML_NS_URI.equals(in.r.getAttributeNamespace(i))) {
                    throw unsupportedAttr(in, i);
                }
            } else if (n.equals("targetNamespace")) {
                tns = in.r.getAttributeValue(i);
            } else if (!n.equals("elementFormDefault") && !n.equals("attributeFormDefault") && !n.equals("version")
                    && !n.equals("id")) {
                throw unsupportedAttr(in, i);
            }
        }
        String declared = tns == null ? "" : tns;
        if (expect != null && !declared.equals(expect) && !(including && declared.isEmpty())) {
            throw in.fail("the " + (including ? "included" : "imported") + " schema has "
                    + (declared.isEmpty() ? "no targetNamespace" : "targetNamespace '" + declared + "'") + ", not "
                    + (expect.isEmpty() ? "none" : "'" + expect + "'") + (including ? " as the schema including it"
                    : " as its xs:import says"));
        }
        boolean ours = NS.equals(tns);
        chameleon = including && declared.isEmpty() && !expect.isEmpty();
        docNs = chameleon ? expect : declared;
        docOurs = ours;
        defined.add(XsdBuilder.key(docNs));
        for (;;) {
            int e = in.nextTag("xs:schema");
            if (e == XMLStreamConstants.END_ELEMENT) {
                return;
            }
            if (!XS.equals(in.nsOf())) {
                throw in.fail("element " + in.qname() + " (namespace '" + in.nsOf() + "') is not a schema construct");
            }
            String local = in.r.getLocalName();
            String name = in.attr("name");
            switch (local) {
                case "annotation":
                    annotation(in, null, null, "at the top level of a schema");
                    break;
                case "include":
                case "import":
                    include(in);
                    break;
                case "complexType":
                    if (ours && RESERVED.contains(name)) {
                        in.skip();
                    } else {
                        types.add(complexType(in));
                    }
                    break;
                case "element":
                    globalElement(in);
                    break;
                case "simpleType":
                case "attributeGroup":
                    if (ours && RESERVED.contains(name)) {
                        in.skip();
                        break;
                    }
                    throw unsupported(in, "at the top level of a schema");
                default:
                    throw unsupported(in, "at the top level of a schema");
            }
        }
    }

    /** An xs:include or xs:import: the schema it names is read as part of this one (once). */
    private void include(XmlInput.In in) {
        boolean isInclude = in.is(XS, "include");
        Path file = includes.next(in);
        String ns = isInclude ? docNs : in.attr("namespace");
        in.skip();
        if (file == null) {
            return;
        }
        String savedNs = docNs;
        String savedExpect = expect;
        boolean savedOurs = docOurs;
        boolean savedIncluding = including;
        boolean savedChameleon = chameleon;
        expect = ns == null ? "" : ns;
        including = isInclude;
        try {
            includes.within(file, () -> parseDocument(XmlInput.Src.ofFile("XSD", file.toString(), "insertSchemaFile")));
        } finally {
            docNs = savedNs;
            expect = savedExpect;
            docOurs = savedOurs;
            including = savedIncluding;
            chameleon = savedChameleon;
        }
    }

    private static void globalElement(XmlInput.In in) {
        boolean typed = false;
        for (int i = 0; i < in.r.getAttributeCount(); i++) {
            String n = in.r.getAttributeLocalName(i);
            if (plain(in, i) && n.equals("type")) {
                typed = true;
            } else if (!plain(in, i) || !n.equals("name") && !n.equals("id")) {
                throw unsupportedAttr(in, i);
            }
        }
        String name = in.attr("name");
        while (in.nextTag("xs:element") == XMLStreamConstants.START_ELEMENT) {
            if (!in.is(XS, "annotation")) {
                throw unsupported(in, "in the top-level element '" + name + "' (declare a named xs:complexType and"
                        + " give the element that type)");
            }
            annotation(in, null, null, "in the top-level element '" + name + "'");
        }
        if (!typed) {
            throw in.fail("the top-level element '" + name + "' has no type; give it the type of a named"
                    + " xs:complexType");
        }
    }

    private DeclaredType complexType(XmlInput.In in) {
        DeclaredType t = new DeclaredType();
        t.ns = XsdBuilder.key(docNs);
        t.keptNs = XsdBuilder.key(docNs);
        t.ours = docOurs;
        t.source = in.source;
        t.line = in.line();
        t.column = in.column();
        for (int i = 0; i < in.r.getAttributeCount(); i++) {
            String n = in.r.getAttributeLocalName(i);
            String v = in.r.getAttributeValue(i);
            if (!plain(in, i)) {
                throw unsupportedAttr(in, i);
            } else if (n.equals("name")) {
                t.name = v;
            } else if (n.equals("abstract")) {
                t.abstractAttr = bool(in, n, v);
            } else if (n.equals("mixed") && !bool(in, n, v) || n.equals("id")) {
                continue;
            } else {
                throw unsupportedAttr(in, i);
            }
        }
        if (t.name == null) {
            throw in.fail("a top-level xs:complexType has no name");
        }
        while (in.nextTag("xs:complexType '" + t.name + "'") == XMLStreamConstants.START_ELEMENT) {
            if (!XS.equals(in.nsOf())) {
                throw unsupported(in, "in xs:complexType '" + t.name + "'");
            }
            switch (in.r.getLocalName()) {
                case "annotation":
                    annotation(in, t, null, null);
                    break;
                case "sequence":
                    content(in, t);
                    sequence(in, t);
                    break;
                case "complexContent":
                    content(in, t);
                    complexContent(in, t);
                    break;
                case "attributeGroup":
                    attributeGroupRef(in);
                    break;
                default:
                    throw unsupported(in, "in xs:complexType '" + t.name + "'");
            }
        }
        return t;
    }

    private static void content(XmlInput.In in, DeclaredType t) {
        if (t.hasContent) {
            throw in.fail("xs:complexType '" + t.name + "' has a second content model " + in.qname());
        }
        t.hasContent = true;
    }

    private static boolean bool(XmlInput.In in, String what, String v) {
        try {
            return ValueTexts.parseBoolean(v);
        } catch (IllegalArgumentException x) {
            throw in.fail("'" + what + "' of " + in.qname() + " is '" + XmlNames.clip(v) + "', not a boolean", x);
        }
    }

    /** The namespace URI and local name of a QName in an attribute value, resolved at the current element. */
    private static String[] qname(XmlInput.In in, String what, String text) {
        String t = text.strip();
        int colon = t.indexOf(':');
        String prefix = colon < 0 ? "" : t.substring(0, colon);
        String local = colon < 0 ? t : t.substring(colon + 1);
        String ns = in.r.getNamespaceContext().getNamespaceURI(prefix);
        if (colon >= 0 && (ns == null || ns.isEmpty())) {
            throw in.fail(what + " '" + t + "' of " + in.qname() + " uses the undeclared prefix '" + prefix + "'");
        }
        return new String[] {ns == null ? "" : ns, local};
    }

    /** A reference to a class: its namespace ({@link #key}, a chameleon's none taken as its includer's) and name. */
    private String[] classRef(XmlInput.In in, String what, String text) {
        String[] q = qname(in, what, text);
        return new String[] {XsdBuilder.key(chameleon && q[0].isEmpty() ? docNs : q[0]), q[1]};
    }

    private void complexContent(XmlInput.In in, DeclaredType t) {
        for (int i = 0; i < in.r.getAttributeCount(); i++) {
            String n = in.r.getAttributeLocalName(i);
            if (!plain(in, i) || !n.equals("id") && !(n.equals("mixed") && !bool(in, n, in.r.getAttributeValue(i)))) {
                throw unsupportedAttr(in, i);
            }
        }
        boolean extension = false;
        while (in.nextTag("xs:complexContent") == XMLStreamConstants.START_ELEMENT) {
            if (in.is(XS, "annotation")) {
                annotation(in, null, null, "in xs:complexContent of '" + t.name + "'");
                continue;
            }
            if (!in.is(XS, "extension") || extension) {
                throw unsupported(in, "in xs:complexContent of '" + t.name + "' (use one xs:extension of the super"
                        + " class's type)");
            }
            extension = true;
            for (int i = 0; i < in.r.getAttributeCount(); i++) {
                String n = in.r.getAttributeLocalName(i);
                if (!plain(in, i) || !n.equals("base") && !n.equals("id")) {
                    throw unsupportedAttr(in, i);
                }
            }
            String base = in.attr("base");
            if (base == null) {
                throw in.fail("xs:extension in '" + t.name + "' has no base");
            }
            String[] q = qname(in, "base", base);
            if (XS.equals(q[0])) {
                throw in.fail("xs:extension of '" + base + "' in '" + t.name + "' is not supported: the base must be"
                        + " the complex type of the super class");
            }
            q = classRef(in, "base", base);
            t.baseNs = q[0];
            t.base = q[1];
            t.baseLine = in.line();
            t.baseColumn = in.column();
            boolean seq = false;
            while (in.nextTag("xs:extension") == XMLStreamConstants.START_ELEMENT) {
                if (in.is(XS, "annotation")) {
                    annotation(in, null, null, "in xs:extension of '" + t.name + "'");
                } else if (in.is(XS, "sequence") && !seq) {
                    seq = true;
                    sequence(in, t);
                } else if (in.is(XS, "attributeGroup")) {
                    attributeGroupRef(in);
                } else {
                    throw unsupported(in, "in xs:extension of '" + t.name + "'");
                }
            }
        }
        if (!extension) {
            throw in.fail("xs:complexContent of '" + t.name + "' has no xs:extension");
        }
    }

    private static void attributeGroupRef(XmlInput.In in) {
        String ref = in.attr("ref");
        String[] q = ref == null ? null : qname(in, "ref", ref);
        if (q == null || !NS.equals(q[0]) || !XsdWriter.INSTANCE_ATTRIBUTES.equals(q[1])
                || in.r.getAttributeCount() != 1) {
            throw unsupported(in, "(only the document's own instance attributes group may be referred to; classes"
                    + " hold their attributes as elements)");
        }
        in.skip();
    }

    private void sequence(XmlInput.In in, DeclaredType t) {
        for (int i = 0; i < in.r.getAttributeCount(); i++) {
            String n = in.r.getAttributeLocalName(i);
            String v = in.r.getAttributeValue(i).strip();
            if (!plain(in, i) || !(n.equals("id") || (n.equals("minOccurs") || n.equals("maxOccurs")) && v.equals("1"))) {
                throw unsupportedAttr(in, i);
            }
        }
        while (in.nextTag("xs:sequence of '" + t.name + "'") == XMLStreamConstants.START_ELEMENT) {
            if (in.is(XS, "annotation")) {
                annotation(in, null, null, "in the xs:sequence of '" + t.name + "'");
            } else if (in.is(XS, "element")) {
                t.elems.add(localElement(in, t));
            } else {
                throw unsupported(in, "in the xs:sequence of '" + t.name + "'");
            }
        }
    }

    private static int occurs(XmlInput.In in, String what, String v) {
        String s = v.strip();
        if (what.equals("maxOccurs") && s.equals("unbounded")) {
            return Integer.MAX_VALUE;
        }
        try {
            int n = Integer.parseInt(s);
            if (n >= 0) {
                return n;
            }
        } catch (NumberFormatException e) {
            // reported below
        }
        throw in.fail(what + " '" + XmlNames.clip(v) + "' of " + in.qname() + " is not a count");
    }

    private DeclaredElement localElement(XmlInput.In in, DeclaredType t) {
        DeclaredElement e = new DeclaredElement();
        e.line = in.line();
        e.column = in.column();
        int min = 1;
        int max = 1;
        boolean nillable = false;
        String type = null;
        for (int i = 0; i < in.r.getAttributeCount(); i++) {
            String n = in.r.getAttributeLocalName(i);
            String v = in.r.getAttributeValue(i);
            if (!plain(in, i)) {
                throw unsupportedAttr(in, i);
            }
            switch (n) {
                case "name": e.name = v; break;
                case "type": type = v; break;
                case "minOccurs": min = occurs(in, n, v); break;
                case "maxOccurs": max = occurs(in, n, v); break;
                case "nillable": nillable = bool(in, n, v); break;
                case "id": break;
                case "form":
                    if (v.strip().equals("qualified")) {
                        break;
                    }
                    throw unsupportedAttr(in, i);
                default:
                    throw unsupportedAttr(in, i);
            }
        }
        if (e.name == null) {
            throw in.fail("an xs:element in '" + t.name + "' has no name");
        }
        if (max == 0 || min > max) {
            throw in.fail("element '" + e.name + "' of '" + t.name + "' has minOccurs " + min + " and maxOccurs "
                    + (max == Integer.MAX_VALUE ? "unbounded" : Integer.toString(max)));
        }
        if (min > 1 || max != 1 && max != Integer.MAX_VALUE) {
            throw in.fail("element '" + e.name + "' of '" + t.name + "' has minOccurs " + min + " and maxOccurs "
                    + (max == Integer.MAX_VALUE ? "unbounded" : Integer.toString(max)) + ": bounds are not supported (an"
                    + " attribute is optional or mandatory, minOccurs 0 or 1, and single or multi-valued, maxOccurs 1"
                    + " or unbounded)");
        }
        if (nillable && max == 1) {
            throw in.fail("element '" + e.name + "' of '" + t.name + "' is nillable but single-valued: nillable is"
                    + " supported only with maxOccurs unbounded (xsi:nil is an empty multi-valued attribute; a"
                    + " single-valued one has a value or none)");
        }
        e.mandatory = min >= 1;
        e.multi = max > 1;
        if (type != null) {
            resolveType(in, e, type);
        }
        while (in.nextTag("xs:element '" + e.name + "'") == XMLStreamConstants.START_ELEMENT) {
            if (in.is(XS, "annotation")) {
                annotation(in, null, e, null);
            } else if ((in.is(XS, "simpleType") || in.is(XS, "complexType")) && e.type == null) {
                anonymousType(in, e);
            } else if (in.is(XS, "simpleType") || in.is(XS, "complexType")) {
                throw in.fail("element '" + e.name + "' has a type already and also an anonymous " + in.qname());
            } else {
                throw unsupported(in, "in xs:element '" + e.name + "'");
            }
        }
        if (e.type == null) {
            throw in.fail("element '" + e.name + "' of '" + t.name + "' has no type");
        }
        return e;
    }

    private void resolveType(XmlInput.In in, DeclaredElement e, String type) {
        String[] q = qname(in, "type", type);
        if (XS.equals(q[0])) {
            switch (q[1]) {
                case "int":
                case "integer":
                    e.type = AttributeType.Integer;
                    return;
                case "long": e.type = AttributeType.Long; return;
                case "double": e.type = AttributeType.Double; return;
                case "string": e.type = AttributeType.String; return;
                case "dateTime": e.type = AttributeType.Date; return;
                case "boolean": e.type = AttributeType.Boolean; return;
                case "base64Binary": e.type = AttributeType.Binary; return;
                case "decimal": e.type = AttributeType.Decimal; return;
                default:
                    throw in.fail("type 'xs:" + q[1] + "' of element '" + e.name + "' is not supported (supported:"
                            + " xs:int, xs:integer, xs:long, xs:double, xs:string, xs:dateTime, xs:boolean,"
                            + " xs:base64Binary, xs:decimal"
                            + " and the complex types of classes)");
            }
        }
        if (NS.equals(q[0])) {
            switch (q[1]) {
                case XsdWriter.STRING_TYPE: e.type = AttributeType.String; return;
                case XsdWriter.DOUBLE_TYPE: e.type = AttributeType.Double; return;
                case XsdWriter.REF_TYPE: e.type = AttributeType.Relationship; return;
                default: break;
            }
        }
        e.type = AttributeType.Relationship;
        q = classRef(in, "type", type);
        e.classRefNs = q[0];
        e.classRef = q[1];
    }

    /** An anonymous simple or complex type: a restriction of a string or binary type by xs:maxLength. */
    private static void anonymousType(XmlInput.In in, DeclaredElement e) {
        boolean complex = in.is(XS, "complexType");
        if (in.r.getAttributeCount() > 0) {
            throw unsupportedAttr(in, 0);
        }
        boolean done = false;
        while (in.nextTag(in.qname()) == XMLStreamConstants.START_ELEMENT) {
            if (in.is(XS, "annotation")) {
                annotation(in, null, null, "in the anonymous type of element '" + e.name + "'");
                continue;
            }
            if (done) {
                throw unsupported(in, "in the anonymous type of element '" + e.name + "'");
            }
            if (complex) {
                if (!in.is(XS, "simpleContent")) {
                    throw unsupported(in, "in the anonymous type of element '" + e.name + "' (a class's attribute"
                            + " holds a value; for a relationship, name the target class's type)");
                }
                while (in.nextTag("xs:simpleContent") == XMLStreamConstants.START_ELEMENT) {
                    if (in.is(XS, "annotation")) {
                        annotation(in, null, null, "in the anonymous type of element '" + e.name + "'");
                    } else if (in.is(XS, "restriction") && e.type == null) {
                        restriction(in, e, true);
                    } else {
                        throw unsupported(in, "in the xs:simpleContent of element '" + e.name + "'");
                    }
                }
            } else {
                if (!in.is(XS, "restriction")) {
                    throw unsupported(in, "in the anonymous type of element '" + e.name + "'");
                }
                restriction(in, e, false);
            }
            done = true;
        }
        if (e.type == null) {
            throw in.fail("the anonymous type of element '" + e.name + "' has no xs:restriction");
        }
    }

    private static void restriction(XmlInput.In in, DeclaredElement e, boolean complex) {
        String base = in.attr("base");
        if (base == null || in.r.getAttributeCount() != 1) {
            throw in.fail("xs:restriction in element '" + e.name + "' needs exactly a base");
        }
        String[] q = qname(in, "base", base);
        e.type = restricted(q, complex);
        if (e.type == null) {
            throw in.fail("xs:restriction of '" + base + "' in element '" + e.name + "' is not supported: only"
                    + " xs:string and xs:base64Binary may be restricted, by xs:maxLength, and xs:decimal, by"
                    + " xs:totalDigits and xs:fractionDigits; and each type by the facets of a user's schema");
        }
        boolean decimal = e.type == AttributeType.Decimal;
        boolean lengths = e.type == AttributeType.String || e.type == AttributeType.Binary;
        Facets.Builder f = e.facets;
        while (in.nextTag("xs:restriction") == XMLStreamConstants.START_ELEMENT) {
            String facet = XS.equals(in.nsOf()) ? in.r.getLocalName() : "";
            if (in.is(XS, "annotation")) {
                annotation(in, null, null, "in the xs:restriction of element '" + e.name + "'");
            } else if (lengths && in.is(XS, "maxLength")) {
                e.maxLength = facet(in, e, 0);
            } else if (decimal && in.is(XS, "totalDigits")) {
                e.totalDigits = facet(in, e, 1);
            } else if (decimal && in.is(XS, "fractionDigits")) {
                e.fractionDigits = facet(in, e, 0);
            } else if (lengths && (facet.equals("length") || facet.equals("minLength"))) {
                int n = facet(in, e, 0);
                f.length = facet.equals("length") ? n : f.length;
                f.minLength = facet.equals("minLength") ? n : f.minLength;
            } else if (USER_FACETS.contains(facet)) {
                String v = in.attr("value");
                if (v == null) {
                    throw in.fail("xs:" + facet + " of element '" + e.name + "' has no value");
                }
                userFacet(in, f, facet, v);
                in.skip();
            } else {
                throw unsupported(in, "in the xs:restriction of element '" + e.name + "' (only "
                        + (decimal ? "xs:totalDigits, xs:fractionDigits and " : lengths ? "xs:maxLength and " : "")
                        + "the facets of a user's schema)");
            }
        }
        if (decimal && e.totalDigits > 0 && e.fractionDigits > e.totalDigits) {
            throw in.fail("xs:fractionDigits " + e.fractionDigits + " of element '" + e.name
                    + "' is more than its xs:totalDigits " + e.totalDigits);
        }
    }

    /** The facets of a user's schema that a restriction may hold besides lengths and digits. */
    private static final java.util.Set<String> USER_FACETS = java.util.Set.of("enumeration", "pattern", "whiteSpace",
            "minInclusive", "maxInclusive", "minExclusive", "maxExclusive");

    /** The type a restriction's base gives the element: the own documents' value types, or null. */
    private static AttributeType restricted(String[] base, boolean complex) {
        if (complex) {
            return !NS.equals(base[0]) ? null : base[1].equals(XsdWriter.STRING_TYPE) ? AttributeType.String
                    : base[1].equals(XsdWriter.DOUBLE_TYPE) ? AttributeType.Double : null;
        }
        String[] bases = {"string", "base64Binary", "decimal", "int", "long", "dateTime", "boolean", "double"};
        AttributeType[] types = {AttributeType.String, AttributeType.Binary, AttributeType.Decimal,
            AttributeType.Integer, AttributeType.Long, AttributeType.Date, AttributeType.Boolean, AttributeType.Double};
        int i = XS.equals(base[0]) ? java.util.Arrays.asList(bases).indexOf(base[1]) : -1;
        return i < 0 ? null : types[i];
    }

    /** One facet of {@link #USER_FACETS} into the builder; the patterns of one restriction are alternatives. */
    private static void userFacet(XmlInput.In in, Facets.Builder f, String facet, String v) {
        switch (facet) {
            case "enumeration":
                f.enumeration = f.enumeration == null ? new ArrayList<>() : f.enumeration;
                f.enumeration.add(v);
                break;
            case "pattern":
                f.patterns = List.of(f.patterns.isEmpty() ? v : "(" + f.patterns.get(0) + ")|(" + v + ")");
                break;
            case "whiteSpace":
                try {
                    f.whitespace = Facets.Whitespace.valueOf(v.strip().toUpperCase(java.util.Locale.ROOT));
                } catch (IllegalArgumentException x) {
                    throw in.fail("xs:whiteSpace '" + XmlNames.clip(v) + "' is not preserve, replace or collapse", x);
                }
                break;
            case "minInclusive": f.minInclusive = v; break;
            case "maxInclusive": f.maxInclusive = v; break;
            case "minExclusive": f.minExclusive = v; break;
            default: f.maxExclusive = v; break;
        }
    }

    /** The count value of a facet (the reader on its start tag, then past its end), refused below {@code least}. */
    private static int facet(XmlInput.In in, DeclaredElement e, int least) {
        String name = "xs:" + in.r.getLocalName();
        String v = in.attr("value");
        int n;
        try {
            n = Integer.parseInt(v == null ? "" : v.strip());
        } catch (NumberFormatException x) {
            throw in.fail(name + " of element '" + e.name + "' has no count value", x);
        }
        if (n < least) {
            throw in.fail(name + " of element '" + e.name + "' is " + n + (least == 0 ? ", negative" : ", not positive"));
        }
        in.skip();
        return n;
    }

    /**
     * An xs:annotation: our appinfo gives the properties of class {@code t} or attribute {@code e},
     * the xs:documentation their comment; with neither ({@code where} says where the annotation
     * stands) a documentation has no place and is refused.
     */
    private static void annotation(XmlInput.In in, DeclaredType t, DeclaredElement e, String where) {
        while (in.nextTag("xs:annotation") == XMLStreamConstants.START_ELEMENT) {
            if (in.is(XS, "documentation")) {
                if (t == null && e == null) {
                    throw in.fail("xs:documentation " + where + " is not supported: only a class's xs:complexType"
                            + " and an attribute's xs:element keep one, as their comment");
                }
                if (in.r.getAttributeCount() > 0) {
                    throw in.fail("attribute '" + in.attrName(0) + "' of xs:documentation is not supported (the"
                            + " comment it becomes keeps the text only)");
                }
                String owner = t != null ? "class '" + t.name + "'" : "attribute '" + e.name + "'";
                if ((t != null ? t.doc : e.doc) != null) {
                    throw in.fail("a second xs:documentation of " + owner + " is not supported: its comment is one"
                            + " text");
                }
                int line = in.line();
                int column = in.column();
                Doc d = new Doc(in.text("the xs:documentation of " + owner), line, column);
                if (t != null) {
                    t.doc = d;
                } else {
                    e.doc = d;
                }
            } else if (in.is(XS, "appinfo")) {
                while (in.nextTag("xs:appinfo") == XMLStreamConstants.START_ELEMENT) {
                    if (t != null && in.is(NS, "class")) {
                        t.props = XsdAppinfo.classProps(in, t.name);
                    } else if (e != null && in.is(NS, "attribute")) {
                        e.props = XsdAppinfo.attrProps(in, e.name);
                    } else {
                        in.skip();
                    }
                }
            } else {
                throw unsupported(in, "in xs:annotation");
            }
        }
    }

}
