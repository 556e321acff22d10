package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.XmlNames.NS;
import static com.velmora.tessara.kdmreplica.XmlNames.XS;

import java.io.OutputStream;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.locks.Lock;

/**
 * Writes a replica's schema as a W3C XML Schema that validates the replica's own documents.
 *
 * <p>Shape: the target namespace is {@link XmlNames#NS}. The document element {@code replica}
 * holds an optional embedded {@code xs:schema}, then instance elements named after their class.
 * Each class is a named complex type (a subclass extends its super class's type) with one
 * optional element per own attribute, in layout order; a multi-valued attribute repeats its
 * element, and an empty array is one element with {@code xsi:nil="true"}. Value types: Integer
 * {@code xs:int}, Double {@code v.double} ({@code xs:double} with the {@code bits} of a NaN
 * payload), String {@code v.string} ({@code xs:string}, or empty with the escaped text in
 * {@code esc}), Date {@code xs:dateTime}, Boolean {@code xs:boolean}, Binary
 * {@code xs:base64Binary}, Relationship {@code v.ref} (a {@code ref} to the target's
 * document-local {@code key}, an {@code xs:IDREF}), Long {@code xs:long}. A positive length of a String or Binary
 * attribute becomes {@code xs:maxLength}. Decimal is {@code xs:decimal}, its digit limits
 * {@code xs:totalDigits} and {@code xs:fractionDigits}. The facets of a user's schema travel in the
 * appinfo whole ({@code c:facet}), and those XSD can say of these documents also as XSD facets of
 * the element's restriction, for other validators.
 *
 * <p>Every class and attribute property travels in {@code xs:appinfo} ({@code c:class},
 * {@code c:attribute}), so reading the schema back gives the schema exactly. Elements are all
 * optional, so that documents with pending changes (a mandatory value not yet given) validate;
 * mandatory is carried in the appinfo.
 */
final class XsdWriter {
    /** Global declarations of the document structure; class names never contain '.', so never clash. */
    static final String DOCUMENT_TYPE = "replica.document";
    static final String INSTANCE_ATTRIBUTES = "instance.attributes";
    static final String STATE_LIST = "state.list";
    static final String STRING_TYPE = "v.string";
    static final String DOUBLE_TYPE = "v.double";
    static final String REF_TYPE = "v.ref";

    private XsdWriter() {
    }

    /** {@code Replica.getXsd}: takes the replica's read lock for the whole pass. */
    static String write(Replica r) {
        Lock l = r.rw.readLock();
        l.lock();
        try {
            return document(r, null, true);
        } finally {
            l.unlock();
        }
    }

    /** {@code Replica.writeXsdFile}: the schema streamed into the file, under the read lock. */
    static void writeFile(Replica r, Path target) {
        Lock l = r.rw.readLock();
        l.lock();
        try {
            OutputFiles.write(target, "XSD file", (file, channel, stream) -> document(r, stream, true));
        } finally {
            l.unlock();
        }
    }

    /** The schema as a standalone document (caller holds a lock of the replica). */
    static String text(Replica r) {
        return document(r, null, false);
    }

    /** The schema document; tracked, it reports its classes written (all at once, at the end). */
    private static String document(Replica r, OutputStream stream, boolean tracked) {
        Progress.Tracker progress = tracked ? Progress.start(r.models.items.size()) : null;
        XmlOutput out = new XmlOutput(Replica.getFeature("indent"), stream);
        out.startDocument();
        writeSchema(out, r);
        String text = out.finish();
        if (progress != null) {
            progress.end();
        }
        return text;
    }

    private static void xs(XmlOutput out, String local) {
        out.start("xs", local, XS);
    }

    private static void xsEmpty(XmlOutput out, String local) {
        out.empty("xs", local, XS);
    }

    /** Writes the {@code xs:schema} element (caller holds a lock of the replica). */
    static void writeSchema(XmlOutput out, Replica r) {
        for (Model m : r.models.items) {
            XmlNames.checkXmlName("class", m.classDef.name);
            for (AttributeDef a : m.classDef.attributes.items) {
                XmlNames.checkXmlName("class '" + m.classDef.name + "': attribute", a.name);
            }
        }
        xs(out, "schema");
        out.namespace("xs", XS);
        out.namespace("c", NS);
        out.attr("targetNamespace", NS);
        out.attr("elementFormDefault", "qualified");
        out.attr("version", XmlNames.FORMAT);

        xsEmpty(out, "element");
        out.attr("name", "replica");
        out.attr("type", "c:" + DOCUMENT_TYPE);

        xs(out, "complexType");
        out.attr("name", DOCUMENT_TYPE);
        xs(out, "sequence");
        xsEmpty(out, "any");
        out.attr("namespace", XS);
        out.attr("processContents", "skip");
        out.attr("minOccurs", "0");
        if (!r.models.items.isEmpty()) {
            xs(out, "choice");
            out.attr("minOccurs", "0");
            out.attr("maxOccurs", "unbounded");
            for (Model m : r.models.items) {
                xsEmpty(out, "element");
                out.attr("name", m.classDef.name);
                out.attr("type", "c:" + m.classDef.name);
            }
            out.end();
        }
        out.end();
        attribute(out, "name", "xs:string");
        attribute(out, "nameEsc", "xs:string");
        attribute(out, "format", "xs:string");
        out.end();

        xs(out, "attributeGroup");
        out.attr("name", INSTANCE_ATTRIBUTES);
        attribute(out, "key", "xs:ID");
        attribute(out, "id", "xs:string");
        attribute(out, "idEsc", "xs:string");
        attribute(out, "idBin", "xs:base64Binary");
        attribute(out, "state", "c:" + STATE_LIST);
        out.end();

        xs(out, "simpleType");
        out.attr("name", STATE_LIST);
        xs(out, "list");
        xs(out, "simpleType");
        xs(out, "restriction");
        out.attr("base", "xs:token");
        for (String s : new String[] {"created", "modified", "deleted"}) {
            xsEmpty(out, "enumeration");
            out.attr("value", s);
        }
        out.end();
        out.end();
        out.end();
        out.end();

        simpleContent(out, STRING_TYPE, "xs:string", "esc", "xs:string");
        simpleContent(out, DOUBLE_TYPE, "xs:double", "bits", "xs:hexBinary");
        xs(out, "complexType");
        out.attr("name", REF_TYPE);
        attribute(out, "ref", "xs:IDREF");
        out.end();

        for (Model m : r.models.items) {
            classType(out, m.classDef);
        }
        out.end();
    }

    private static void attribute(XmlOutput out, String name, String type) {
        xsEmpty(out, "attribute");
        out.attr("name", name);
        out.attr("type", type);
    }

    private static void simpleContent(XmlOutput out, String name, String base, String attr, String type) {
        xs(out, "complexType");
        out.attr("name", name);
        xs(out, "simpleContent");
        xs(out, "extension");
        out.attr("base", base);
        attribute(out, attr, type);
        out.end();
        out.end();
        out.end();
    }

    private static void classType(XmlOutput out, ClassDef c) {
        xs(out, "complexType");
        out.attr("name", c.name);
        appinfo(out, "class", SchemaProperties.CLASS, c);
        if (!c.superName.isEmpty()) {
            xs(out, "complexContent");
            xs(out, "extension");
            out.attr("base", "c:" + c.superName);
            sequence(out, c);
            out.end();
            out.end();
        } else {
            sequence(out, c);
            xsEmpty(out, "attributeGroup");
            out.attr("ref", "c:" + INSTANCE_ATTRIBUTES);
        }
        out.end();
    }

    /**
     * The {@code xs:annotation/xs:appinfo} of a definition: its properties as attributes of a
     * {@code c:class} or {@code c:attribute} element (defaults left out), its lists as its children.
     */
    private static <T> void appinfo(XmlOutput out, String element, List<SchemaProperties.Property<T, ?>> properties,
            T t) {
        xs(out, "annotation");
        xs(out, "appinfo");
        boolean children = false;
        for (SchemaProperties.Property<T, ?> p : properties) {
            children |= p.children(t).length > 0;
        }
        if (children) {
            out.start("c", element, NS);
        } else {
            out.empty("c", element, NS);
        }
        for (SchemaProperties.Property<T, ?> p : properties) {
            String v = p.written(t);
            if (v != null && p.isText()) {
                out.textAttr(p.appinfo, v);
            } else if (v != null) {
                out.attr(p.appinfo, v);
            }
        }
        for (SchemaProperties.Property<T, ?> p : properties) {
            for (String s : p.children(t)) {
                out.empty("c", p.appinfo, NS);
                out.textAttr("name", s);
            }
        }
        if (children) {
            out.end();
        }
        out.end();
        out.end();
    }

    private static void sequence(XmlOutput out, ClassDef c) {
        if (c.attributes.items.isEmpty()) {
            xsEmpty(out, "sequence");
            return;
        }
        xs(out, "sequence");
        for (AttributeDef a : c.attributes.items) {
            element(out, a);
        }
        out.end();
    }

    private static String typeOf(AttributeType t) {
        switch (t) {
            case Integer: return "xs:int";
            case Long: return "xs:long";
            case Double: return "c:" + DOUBLE_TYPE;
            case String: return "c:" + STRING_TYPE;
            case Date: return "xs:dateTime";
            case Boolean: return "xs:boolean";
            case Binary: return "xs:base64Binary";
            case Decimal: return "xs:decimal";
            default: return "c:" + REF_TYPE;
        }
    }

    /** An empty facet element with its value, when {@code present}. */
    private static void facet(XmlOutput out, String name, boolean present, int value) {
        if (present) {
            xsEmpty(out, name);
            out.attr("value", Integer.toString(value));
        }
    }

    /**
     * The facets of a user's schema that XSD can say of the replica's own documents, as {name,
     * value} pairs: a String's whiteSpace, enumeration, lengths and single pattern; a Binary's
     * lengths; the bounds and enumeration of a number or date, in the documents' forms. The rest
     * (a list's counts, several patterns, a value's lexical pattern, default and fixed) the
     * appinfo alone carries.
     */
    private static List<String[]> bodyFacets(AttributeDef a) {
        Facets f = a.facets;
        List<String[]> out = new java.util.ArrayList<>();
        if (f == Facets.NONE || a.type == AttributeType.Boolean || a.type == AttributeType.Relationship) {
            return out;
        }
        boolean text = a.type == AttributeType.String || a.type == AttributeType.Binary;
        if (a.type == AttributeType.String && f.whitespace != Facets.Whitespace.PRESERVE) {
            out.add(new String[] {"whiteSpace", f.whitespace.name().toLowerCase(java.util.Locale.ROOT)});
        }
        for (String v : f.enumeration == null || a.type == AttributeType.Binary ? List.<String>of() : f.enumeration) {
            out.add(new String[] {"enumeration", FacetChecks.ownForm(a, v)});
        }
        if (text && !f.list) {
            out.add(f.length >= 0 ? new String[] {"length", Integer.toString(f.length)} : null);
            out.add(f.minLength >= 0 ? new String[] {"minLength", Integer.toString(f.minLength)} : null);
        }
        if (a.type == AttributeType.String && f.patterns.size() == 1) {
            out.add(new String[] {"pattern", f.patterns.get(0)});
        }
        String[][] bounds = {{"minInclusive", f.minInclusive}, {"maxInclusive", f.maxInclusive},
            {"minExclusive", f.minExclusive}, {"maxExclusive", f.maxExclusive}};
        for (String[] b : text ? new String[0][] : bounds) {
            out.add(b[1] == null ? null : new String[] {b[0], FacetChecks.ownForm(a, b[1])});
        }
        out.removeIf(p -> p == null || p[1] == null || XmlNames.needsEscape(p[1], true));
        return out;
    }

    private static void element(XmlOutput out, AttributeDef a) {
        xs(out, "element");
        out.attr("name", a.name);
        boolean digits = a.type == AttributeType.Decimal && (a.totalDigits > 0 || a.fractionDigits >= 0);
        List<String[]> body = bodyFacets(a);
        boolean maxLength = a.length > 0 && (a.type == AttributeType.String || a.type == AttributeType.Binary);
        boolean restricted = digits || maxLength || !body.isEmpty();
        if (!restricted) {
            out.attr("type", typeOf(a.type));
        }
        out.attr("minOccurs", "0");
        if (a.multi) {
            out.attr("maxOccurs", "unbounded");
            out.attr("nillable", "true");
        }
        appinfo(out, "attribute", SchemaProperties.ATTRIBUTE, a);
        if (restricted) {
            boolean complex = a.type == AttributeType.String || a.type == AttributeType.Double;
            xs(out, complex ? "complexType" : "simpleType");
            if (complex) {
                xs(out, "simpleContent");
            }
            xs(out, "restriction");
            out.attr("base", typeOf(a.type));
            facet(out, "totalDigits", digits && a.totalDigits > 0, a.totalDigits);
            facet(out, "fractionDigits", digits && a.fractionDigits >= 0, a.fractionDigits);
            facet(out, "maxLength", maxLength, a.length);
            for (String[] f : body) {
                xsEmpty(out, f[0]);
                out.attr("value", f[1]);
            }
            out.end();
            out.end();
            if (complex) {
                out.end();
            }
        }
        out.end();
    }
}
