package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.XmlNames.NS;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import javax.xml.stream.XMLStreamConstants;

/**
 * Decodes the {@code c:class} and {@code c:attribute} elements of a schema's {@code xs:appinfo}
 * (as {@link XsdWriter} writes them) into the properties of a class or an attribute, through
 * {@link SchemaProperties}: each property is an attribute ({@code nameEsc} for an escaped text),
 * each list of names a run of child elements. Anything else there is refused.
 */
final class XsdAppinfo {
    private XsdAppinfo() {
    }

    /** The properties of class {@code cls} ({@code namespace} null when not given); the reader is on c:class. */
    static ClassDef classProps(XmlInput.In in, String cls) {
        ClassDef c = new ClassDef("props");
        c.namespace = null; // given only by the attribute
        read(in, SchemaProperties.CLASS, c, "a class", "class '" + cls + "'");
        return c;
    }

    /** The properties of attribute {@code attr}; the reader is on {@code c:attribute}. */
    static AttributeDef attrProps(XmlInput.In in, String attr) {
        AttributeDef a = new AttributeDef("props", AttributeType.String);
        read(in, SchemaProperties.ATTRIBUTE, a, "an attribute", "attribute '" + attr + "'");
        return a;
    }

    /**
     * Reads the properties of {@code owner} ("class 'Part'"), {@code kind} of definition ("a class"),
     * from the element the reader is on, to its end tag.
     */
    private static <T> void read(XmlInput.In in, List<SchemaProperties.Property<T, ?>> properties, T t, String kind,
            String owner) {
        Map<String, SchemaProperties.Property<T, ?>> byName = new HashMap<>();
        Map<String, List<String>> lists = new HashMap<>();
        for (SchemaProperties.Property<T, ?> p : properties) {
            byName.put(p.appinfo, p);
            if (p instanceof SchemaProperties.Texts) {
                lists.put(p.appinfo, new ArrayList<>());
            }
        }
        for (int i = 0; i < in.r.getAttributeCount(); i++) {
            String n = in.r.getAttributeLocalName(i);
            String v = in.r.getAttributeValue(i);
            if (!XsdReader.plain(in, i)) {
                throw in.fail("attribute '" + in.attrName(i) + "' is not expected on " + in.qname());
            }
            SchemaProperties.Property<T, ?> p = byName.get(base(n));
            if (p == null) {
                throw in.fail("attribute '" + n + "' is not " + kind + " property (on " + in.qname() + " of " + owner
                        + ")");
            }
            String why = p.read(t, p.isText() ? text(in, i, n) : v);
            if (why != null) {
                throw in.fail(n + " '" + XmlNames.clip(v) + "' of " + in.qname() + " of " + owner + " is " + why);
            }
        }
        String what = "the properties of " + owner;
        while (in.nextTag(what) == XMLStreamConstants.START_ELEMENT) {
            List<String> into = NS.equals(in.nsOf()) ? lists.get(in.r.getLocalName()) : null;
            if (into == null) {
                throw in.fail("element " + in.qname() + " is not expected in " + what);
            }
            into.add(name(in));
        }
        for (SchemaProperties.Property<T, ?> p : properties) {
            if (p instanceof SchemaProperties.Texts) {
                texts(p).set.accept(t, lists.get(p.appinfo).toArray(new String[0]));
            }
        }
    }

    /** A list property as what it is: a {@code Texts} of {@code T} is a property of {@code T}'s texts. */
    @SuppressWarnings("unchecked")
    private static <T> SchemaProperties.Texts<T> texts(SchemaProperties.Property<T, ?> p) {
        return (SchemaProperties.Texts<T>) p;
    }

    /** The name of a {@code <c:x name=".."/>} child, to its end tag. */
    private static String name(XmlInput.In in) {
        String v = null;
        for (int i = 0; i < in.r.getAttributeCount(); i++) {
            String n = in.r.getAttributeLocalName(i);
            if (!XsdReader.plain(in, i) || !base(n).equals("name")) {
                throw in.fail("attribute '" + in.attrName(i) + "' is not expected on " + in.qname());
            }
            v = text(in, i, n);
        }
        if (v == null) {
            throw in.fail(in.qname() + " has no name");
        }
        in.skip();
        return v;
    }

    private static String base(String local) {
        return local.endsWith("Esc") ? local.substring(0, local.length() - 3) : local;
    }

    /** A text property: {@code name} as it stands, or {@code nameEsc} unescaped. */
    private static String text(XmlInput.In in, int i, String local) {
        String v = in.r.getAttributeValue(i);
        if (!local.endsWith("Esc")) {
            return v;
        }
        try {
            return XmlNames.unescape(v);
        } catch (IllegalArgumentException x) {
            throw in.fail("attribute '" + local + "' of " + in.qname() + ": " + x.getMessage(), x);
        }
    }
}
