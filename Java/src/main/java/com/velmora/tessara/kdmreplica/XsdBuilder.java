package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.XmlNames.NS;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;

/**
 * Builds the classes of the schemas the XSD reader walked: checks that their names are new to
 * the replica, that every base type and class reference resolves through its namespace, that no
 * super class chain is cyclic or too deep, merges each definition's {@code xs:appinfo} properties
 * ({@link SchemaProperties}) with what the schema's structure says, and adds them to a
 * {@link Staging}.
 */
final class XsdBuilder {
    private XsdBuilder() {
    }

    /** A class as read. */
    static final class DeclaredType {
        String name;
        String source;
        int line;
        int column;
        String base;
        String baseNs;
        int baseLine;
        int baseColumn;
        boolean abstractAttr;
        ClassDef props;
        /** The namespace references find it in ({@link #key}), the one it keeps, and whether ours wrote it. */
        String ns;
        String keptNs;
        boolean ours;
        Doc doc;
        boolean hasContent;
        final List<DeclaredElement> elems = new ArrayList<>();
    }

    /** An attribute as read. */
    static final class DeclaredElement {
        String name;
        int line;
        int column;
        AttributeType type;
        String classRef;
        String classRefNs;
        boolean multi;
        boolean mandatory;
        int maxLength;
        int totalDigits;
        int fractionDigits = -1;
        /** The facets of its restriction, when the appinfo does not give them. */
        final Facets.Builder facets = new Facets.Builder();
        AttributeDef props;
        Doc doc;
    }

    /** An xs:documentation: its text and where it stands. */
    static final class Doc {
        final String text;
        final int line;
        final int column;

        Doc(String text, int line, int column) {
            this.text = text;
            this.line = line;
            this.column = column;
        }
    }


    /** The namespace by which references find a class: the replica's own namespace and none are one. */
    static String key(String ns) {
        return ns == null || NS.equals(ns) ? "" : ns;
    }

    static String show(String key) {
        return key.isEmpty() ? "no namespace (or the replica's own, " + NS + ")" : "namespace '" + key + "'";
    }


    private static XmlDocumentException at(DeclaredType t, int line, int column, String message, Throwable cause) {
        return new XmlDocumentException(t.source, line, column, message, cause);
    }

    /**
     * Adds the classes read ({@code types}, declared in the namespaces {@code defined}) to a
     * staging (caller finishes or abandons it).
     */
    static void apply(Staging st, List<DeclaredType> types, Set<String> defined) {
        Replica r = st.replica();
        Map<String, DeclaredType> byName = new LinkedHashMap<>();
        String apart = ": a replica names its classes without namespace (its documents name an instance's class by"
                + " name alone), so two classes of one name cannot be kept apart";
        for (DeclaredType t : types) {
            DeclaredType first = byName.putIfAbsent(t.name, t);
            if (first != null) {
                throw at(t, t.line, t.column, "class '" + t.name + "' is defined twice (first in " + first.source
                        + " at line " + first.line + (first.ns.equals(t.ns) ? ")" : ", in " + show(first.ns)
                        + "; here in " + show(t.ns) + ")" + apart), null);
            }
            Model m = r.models.byName.get(t.name);
            if (m != null) {
                String ns = key(m.classDef.namespace);
                throw at(t, t.line, t.column, "replica '" + r.name + "' already has a class '" + t.name + "'"
                        + (ns.equals(t.ns) || t.ours ? "" : " (in " + show(ns) + "; this one is in " + show(t.ns) + ")"
                        + apart), null);
            }
        }
        Set<String> spaces = new HashSet<>(defined);
        for (Model m : r.models.items) {
            spaces.add(key(m.classDef.namespace));
        }
        for (DeclaredType t : types) {
            if (t.base != null) {
                String bad = unresolved(r, byName, spaces, t, t.baseNs, t.base);
                if (bad != null) {
                    throw at(t, t.baseLine, t.baseColumn, "the base type '" + t.base + "' of class '" + t.name + "' "
                            + bad, null);
                }
            }
            for (DeclaredElement e : t.elems) {
                String bad = e.classRef == null ? null : unresolved(r, byName, spaces, t, e.classRefNs, e.classRef);
                if (bad != null) {
                    throw at(t, e.line, e.column, "the type '" + e.classRef + "' of element '" + e.name + "' in class '"
                            + t.name + "' " + bad, null);
                }
            }
        }
        Map<String, Integer> depths = new HashMap<>(); // 0 while its chain is being walked
        List<DeclaredType> path = new ArrayList<>();
        for (DeclaredType t : types) {
            int d = 0;
            path.clear();
            for (DeclaredType c = t; c != null; c = c.base == null ? null : byName.get(c.base)) {
                Integer known = depths.putIfAbsent(c.name, 0);
                if (known != null) {
                    if (known == 0) {
                        List<String> names = new ArrayList<>();
                        path.forEach(x -> names.add(x.name));
                        names.add(c.name);
                        throw at(t, t.line, t.column, "class '" + t.name + "' has a cyclic super class chain: "
                                + Names.chain(names), null);
                    }
                    d = known;
                    break;
                }
                path.add(c);
                if (c.base != null && !byName.containsKey(c.base)) {
                    for (ClassDef s = r.models.byName.get(c.base).classDef; s != null; s = r.models.superOf(s)) {
                        d++;
                    }
                }
            }
            for (int i = path.size() - 1; i >= 0; i--) {
                depths.put(path.get(i).name, ++d);
                if (d > BinaryCodec.MAX_SUPER_DEPTH) {
                    throw at(t, t.line, t.column, "the super class chain of class '" + path.get(i).name + "' is longer"
                            + " than " + BinaryCodec.MAX_SUPER_DEPTH + " classes", null);
                }
            }
        }
        List<ClassDef> made = new ArrayList<>();
        for (DeclaredType t : types) {
            made.add(build(t));
        }
        for (int i = 0; i < made.size(); i++) {
            DeclaredType t = types.get(i);
            try {
                st.addClass(made.get(i));
            } catch (IllegalArgumentException x) {
                throw at(t, t.line, t.column, x.getMessage(), x);
            }
        }
        try {
            st.schemaDone();
        } catch (IllegalArgumentException x) {
            String source = types.isEmpty() ? "the schema" : types.get(0).source;
            throw new XmlDocumentException(source, -1, -1, x.getMessage(), x);
        }
    }

    /**
     * Why a reference from class {@code from} to class {@code name} in namespace {@code ns} finds no
     * class, or null when it does: the namespace must be one that classes are declared in, and the
     * class one of the schemas read in that namespace, or a class of the
     * replica in it (by name alone from the replica's own schemas, whose references are all to its
     * own namespace).
     */
    private static String unresolved(Replica r, Map<String, DeclaredType> byName, Set<String> known,
            DeclaredType from, String ns, String name) {
        if (!known.contains(ns)) {
            List<String> names = new ArrayList<>();
            for (String k : known) {
                names.add(k.isEmpty() ? "none" : "'" + k + "'");
            }
            names.sort(null);
            return "is in " + show(ns) + ", which neither the schemas read nor replica '" + r.name + "' declare"
                    + " classes in (namespaces with classes: " + (names.isEmpty() ? "none" : String.join(", ", names))
                    + "); import the schema of that namespace, or refer to the class through its own namespace";
        }
        DeclaredType d = byName.get(name);
        if (d != null) {
            return d.ns.equals(ns) ? null : "is in " + show(ns) + ", but the schema declares '" + name + "' in "
                    + show(d.ns);
        }
        Model m = r.models.byName.get(name);
        if (m != null) {
            String has = key(m.classDef.namespace);
            return from.ours || has.equals(ns) ? null : "is in " + show(ns) + ", but the class '" + name
                    + "' of replica '" + r.name + "' is in " + show(has);
        }
        return "is not defined (neither in the schema nor in replica '" + r.name + "')";
    }

    /** A comment from an xs:documentation, refused when the appinfo gives another one. */
    private static String comment(DeclaredType t, Doc doc, String fromAppinfo, String owner) {
        if (doc == null) {
            return fromAppinfo == null ? "" : fromAppinfo;
        }
        if (fromAppinfo != null && !fromAppinfo.equals(doc.text)) {
            throw at(t, doc.line, doc.column, "the xs:documentation of " + owner + " differs from the comment its"
                    + " xs:appinfo gives: the comment is one text", null);
        }
        return doc.text;
    }

    private static ClassDef build(DeclaredType t) {
        ClassDef c;
        try {
            c = new ClassDef(t.name);
        } catch (IllegalArgumentException x) {
            throw at(t, t.line, t.column, x.getMessage(), x);
        }
        c.superName = t.base == null ? "" : t.base;
        ClassDef p = t.props;
        if (p != null) {
            for (SchemaProperties.Property<ClassDef, ?> q : SchemaProperties.CLASS) {
                q.copy(p, c);
            }
        } else {
            c.abstractClass = t.abstractAttr;
        }
        c.comment = comment(t, t.doc, p == null ? null : p.comment, "class '" + t.name + "'");
        c.namespace = p != null && p.namespace != null ? p.namespace : t.keptNs;
        for (DeclaredElement e : t.elems) {
            AttributeDef a;
            try {
                a = new AttributeDef(e.name, e.type);
            } catch (IllegalArgumentException x) {
                throw at(t, e.line, e.column, "class '" + t.name + "': " + x.getMessage(), x);
            }
            a.multi = e.multi;
            AttributeDef q = e.props;
            if (q != null) {
                for (SchemaProperties.Property<AttributeDef, ?> k : SchemaProperties.ATTRIBUTE) {
                    k.copy(q, a);
                }
            } else {
                a.mandatory = e.mandatory;
                a.length = e.maxLength;
                a.totalDigits = e.totalDigits;
                a.fractionDigits = e.fractionDigits;
                if (e.classRef != null) {
                    a.targetNames = new String[] {e.classRef};
                }
            }
            a.comment = comment(t, e.doc, q == null ? null : q.comment, "attribute '" + t.name + "." + e.name + "'");
            try {
                c.attributes.add(a);
                // the appinfo's facets are whole; without them, those of the restriction
                a.setFacets(a.facets != Facets.NONE ? a.facets : e.facets.build());
            } catch (IllegalArgumentException x) {
                throw at(t, e.line, e.column, x.getMessage(), x);
            }
            if (q == null && e.mandatory && e.multi && a.facets.minItems < 1) {
                // minOccurs 1 of a repeated element: at least one value after a commit, never an empty list
                Facets.Builder f = a.facets.toBuilder();
                f.minItems = 1;
                a.facets = f.build();
            }
        }
        return c;
    }
}
