package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.XmlNames.XS;

import com.velmora.tessara.kdmreplica.XsdBuiltins.Builtin;
import com.velmora.tessara.kdmreplica.XsdTree.Node;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Objects;
import java.util.Set;
import javax.xml.namespace.QName;

/**
 * The simple types of a user's schema resolved to what an attribute holds: its value type, the
 * facets collected along the derivation chain into one {@link Facets} (the most derived bound,
 * length, enumeration and whitespace, which a valid derivation only narrows; the patterns of one
 * restriction step joined as alternatives, the steps' patterns all applying), the maximal length
 * and digit limits, and whether one text carries a list of values.
 */
final class XsdSimpleTypes {
    /** What a simple type gives an attribute. */
    static final class Simple {
        Builtin builtin;
        Facets.Builder facets;
        int maxLength;
        int totalDigits;
        int fractionDigits = -1;
        /** Whether one text holds several values separated by spaces ({@code xs:list}). */
        boolean list;
        /** "ID", "IDREF" or "IDREFS" for identifiers and references, else null. */
        String identity;

        AttributeType type() {
            return builtin.type;
        }

        Simple copy() {
            Simple s = new Simple();
            s.builtin = builtin;
            s.facets = facets.build().toBuilder();
            s.maxLength = maxLength;
            s.totalDigits = totalDigits;
            s.fractionDigits = fractionDigits;
            s.list = list;
            s.identity = identity;
            return s;
        }
    }

    private final XsdTree tree;
    private final Set<Node> resolving = new HashSet<>();

    XsdSimpleTypes(XsdTree tree) {
        this.tree = tree;
    }

    /** The simple type named {@code q} (resolved at {@code at}), or null when it names no simple type. */
    Simple named(QName q, Node at) {
        if (XS.equals(q.getNamespaceURI())) {
            return builtin(q.getLocalPart(), at);
        }
        Node n = tree.simpleTypes.get(q);
        if (n == null) {
            return null;
        }
        Simple s = of(n);
        s.facets.typeName = n.attr("name");
        return s;
    }

    private static Simple builtin(String local, Node at) {
        String why = XsdBuiltins.REFUSED.get(local);
        if (why != null) {
            throw at.fail("type 'xs:" + local + "' is not mapped: " + why);
        }
        Builtin b = XsdBuiltins.of(local.equals("IDREFS") ? "IDREF" : local.equals("NMTOKENS") ? "NMTOKEN" : local);
        if (b == null) {
            throw at.fail("type '" + local + "' in the XML Schema namespace is none of its built-in types");
        }
        Simple s = new Simple();
        s.builtin = b;
        s.facets = XsdBuiltins.facets(b);
        s.fractionDigits = b.fractionDigits;
        if (local.equals("ID") || local.startsWith("IDREF")) {
            s.identity = local;
            s.list = local.equals("IDREFS");
            s.facets.minItems = s.list ? 1 : 0;
        } else if (local.equals("NMTOKENS")) {
            s.list = true;
            s.facets.minItems = 1;
        }
        return s;
    }

    /** The simple type an {@code xs:simpleType} node declares, named or anonymous. */
    Simple of(Node n) {
        if (!resolving.add(n)) {
            throw n.fail("xs:simpleType " + (n.attr("name") == null ? "" : "'" + n.attr("name") + "' ")
                    + "is derived from itself");
        }
        try {
            Node step = only(n, "xs:simpleType", "restriction", "list", "union");
            switch (step.local) {
                case "restriction": return restriction(step);
                case "list": return list(step);
                default: return union(step);
            }
        } finally {
            resolving.remove(n);
        }
    }

    /** The one child of {@code n} other than annotations, which must be one of {@code allowed}. */
    static Node only(Node n, String what, String... allowed) {
        Node found = null;
        for (Node k : n.kids) {
            if (k.local.equals("annotation")) {
                continue;
            }
            if (found != null || !List.of(allowed).contains(k.local)) {
                throw k.fail(XsdMapping.refusal("xs:" + k.local, "in " + what + " (expected one of xs:"
                        + String.join(", xs:", allowed) + ")"));
            }
            found = k;
        }
        if (found == null) {
            throw n.fail(what + " has no xs:" + String.join(" or xs:", allowed));
        }
        return found;
    }

    /** The base or item type: a QName attribute or an anonymous xs:simpleType child, exactly one. */
    private Simple base(Node step, String attribute) {
        QName q = step.qname(attribute);
        Node anon = null;
        for (Node k : step.kids) {
            if (k.local.equals("simpleType")) {
                anon = k;
            }
        }
        if ((q == null) == (anon == null)) {
            throw step.fail("xs:" + step.local + " needs either a " + attribute + " or an anonymous xs:simpleType");
        }
        if (anon != null) {
            return of(anon);
        }
        Simple s = named(q, step);
        if (s == null) {
            throw step.fail(attribute + " '" + step.attr(attribute) + "' of xs:" + step.local + " names no simple type"
                    + (tree.complexTypes.containsKey(q) ? " (it is a complex type)" : " of the schema"));
        }
        s.facets.typeName = null;
        return s;
    }

    private Simple restriction(Node step) {
        Simple s = base(step, "base");
        Facets.Builder f = s.facets;
        List<String> enumeration = null;
        List<String> patterns = new ArrayList<>();
        String of = s.list ? "a list" : "xs:" + s.builtin.name;
        String what = "the restriction of " + of;
        for (Node k : step.kids) {
            String v = k.attr("value");
            if (k.local.equals("annotation") || k.local.equals("simpleType")) {
                continue;
            }
            if (v == null) {
                throw k.fail("xs:" + k.local + " in " + what + " has no value");
            }
            switch (k.local) {
                case "enumeration":
                    if (s.list || s.identity != null) {
                        throw k.fail(XsdMapping.refusal("xs:enumeration", "in " + what));
                    }
                    enumeration = enumeration == null ? new ArrayList<>() : enumeration;
                    enumeration.add(lexical(s, k, v));
                    break;
                case "pattern":
                    if (s.list) {
                        throw k.fail(XsdMapping.refusal("xs:pattern", "in " + what));
                    }
                    patterns.add(v);
                    break;
                case "length":
                case "minLength":
                case "maxLength":
                    length(s, k, count(k, what), of);
                    break;
                case "minInclusive": f.minInclusive = bound(s, k, of); break;
                case "maxInclusive": f.maxInclusive = bound(s, k, of); break;
                case "minExclusive": f.minExclusive = bound(s, k, of); break;
                case "maxExclusive": f.maxExclusive = bound(s, k, of); break;
                case "totalDigits":
                case "fractionDigits":
                    if (s.type() != AttributeType.Decimal) {
                        throw k.fail("xs:" + k.local + " does not apply to " + of + ", only to decimals");
                    }
                    int n = count(k, what);
                    if (k.local.equals("totalDigits")) {
                        s.totalDigits = n;
                    } else {
                        s.fractionDigits = s.fractionDigits >= 0 ? Math.min(n, s.fractionDigits) : n;
                    }
                    break;
                case "whiteSpace":
                    f.whitespace = whitespace(k, v, s);
                    break;
                default:
                    throw k.fail(XsdMapping.refusal("xs:" + k.local, "in " + what));
            }
        }
        if (enumeration != null) {
            f.enumeration = enumeration;
        }
        if (!patterns.isEmpty()) {
            List<String> all = new ArrayList<>(f.patterns);
            all.add(String.join("|", patterns));
            f.patterns = all;
        }
        if (s.totalDigits > 0 && s.fractionDigits > s.totalDigits) {
            throw step.fail("xs:fractionDigits " + s.fractionDigits + " is more than xs:totalDigits " + s.totalDigits);
        }
        return s;
    }

    private static int count(Node k, String what) {
        try {
            int n = Integer.parseInt(k.attr("value").strip());
            if (n >= 0) {
                return n;
            }
        } catch (NumberFormatException x) {
            // refused below
        }
        throw k.fail("xs:" + k.local + " '" + XmlNames.clip(k.attr("value")) + "' in " + what + " is not a count");
    }

    private static void length(Simple s, Node k, int n, String of) {
        Facets.Builder f = s.facets;
        if (s.list) {
            f.minItems = k.local.equals("maxLength") ? f.minItems : n;
            f.maxItems = k.local.equals("minLength") ? f.maxItems : n;
            return;
        }
        if (!XsdBuiltins.hasLength(s.builtin) || s.identity != null) {
            throw k.fail("xs:" + k.local + " does not apply to " + of + ", only to texts and binaries");
        }
        switch (k.local) {
            case "length": f.length = n; break;
            case "minLength": f.minLength = n; break;
            default: s.maxLength = n;
        }
    }

    private static String bound(Simple s, Node k, String of) {
        if (s.list || !XsdBuiltins.ordered(s.builtin)) {
            throw k.fail("xs:" + k.local + " does not apply to " + of + ", which has no order");
        }
        return lexical(s, k, k.attr("value").strip());
    }

    /** A bound's or enumerated value's text, refused when it is no number of a numeric type. */
    private static String lexical(Simple s, Node k, String v) {
        String t = v.strip();
        try {
            switch (s.type()) {
                case Integer:
                case Long:
                case Decimal:
                    new java.math.BigDecimal(t.startsWith("+") ? t.substring(1) : t);
                    break;
                case Double:
                    if (!t.equals("INF") && !t.equals("-INF") && !t.equals("NaN")) {
                        Double.parseDouble(t);
                    }
                    break;
                default:
                    break;
            }
        } catch (NumberFormatException x) {
            throw k.fail("the value '" + XmlNames.clip(v) + "' of xs:" + k.local + " is not a number of xs:"
                    + s.builtin.name);
        }
        return t.isEmpty() || s.type() == AttributeType.String || s.type() == AttributeType.Binary ? v : t;
    }

    private static Facets.Whitespace whitespace(Node k, String v, Simple s) {
        Facets.Whitespace w;
        try {
            w = Facets.Whitespace.valueOf(v.strip().toUpperCase(java.util.Locale.ROOT));
        } catch (IllegalArgumentException x) {
            throw k.fail("xs:whiteSpace '" + XmlNames.clip(v) + "' is not preserve, replace or collapse");
        }
        if (w.compareTo(s.facets.whitespace) < 0) {
            throw k.fail("xs:whiteSpace '" + v.strip() + "' would loosen the base type's '"
                    + s.facets.whitespace.name().toLowerCase(java.util.Locale.ROOT) + "'");
        }
        return w;
    }

    private Simple list(Node step) {
        Simple item = base(step, "itemType");
        if (item.list) {
            throw step.fail(XsdMapping.refusal("xs:list", "of a list type (a list of lists)"));
        }
        Simple s = item.copy();
        s.list = true;
        if ("IDREF".equals(s.identity)) {
            s.identity = "IDREFS";
        } else if (s.identity != null) {
            throw step.fail(XsdMapping.refusal("xs:list", "of xs:ID (an instance has one identifier)"));
        }
        return s;
    }

    /**
     * A union maps when all its members give one value type and built-in: to that built-in when no
     * member narrows it, or to the joined enumerations when every member is an enumeration of it.
     */
    private Simple union(Node step) {
        List<Simple> members = new ArrayList<>();
        String listed = step.attr("memberTypes");
        if (listed != null) {
            for (String t : listed.strip().split("\\s+")) {
                if (t.isEmpty()) {
                    continue;
                }
                Simple m = named(step.resolve("memberTypes", t), step);
                if (m == null) {
                    throw step.fail("member type '" + t + "' of xs:union names no simple type of the schema");
                }
                members.add(m);
            }
        }
        for (Node k : step.kids) {
            if (k.local.equals("simpleType")) {
                members.add(of(k));
            }
        }
        if (members.isEmpty()) {
            throw step.fail("xs:union has no member types");
        }
        Simple first = members.get(0);
        Set<String> values = new LinkedHashSet<>();
        boolean allEnumerations = true;
        boolean noneNarrowed = true;
        for (Simple m : members) {
            if (m.builtin != first.builtin || m.list != first.list || !Objects.equals(m.identity, first.identity)) {
                throw step.fail(XsdMapping.refusal("xs:union", "of types of different kinds (xs:" + first.builtin.name
                        + (first.list ? " list" : "") + " and xs:" + m.builtin.name + (m.list ? " list" : "")
                        + "): a value of it would have no one type"));
            }
            boolean narrowed = !same(m, builtin(m.builtin.name, step));
            allEnumerations &= m.facets.enumeration != null && onlyEnumeration(m);
            noneNarrowed &= !narrowed;
            if (m.facets.enumeration != null) {
                values.addAll(m.facets.enumeration);
            }
        }
        Simple s = builtin(first.builtin.name, step);
        s.list = first.list;
        s.identity = first.identity;
        if (allEnumerations) {
            s.facets.enumeration = new ArrayList<>(values);
        } else if (!noneNarrowed) {
            throw step.fail(XsdMapping.refusal("xs:union", "of restricted types other than enumerations: no one set"
                    + " of facets describes its values"));
        }
        return s;
    }

    /** Whether a member narrows its built-in by an enumeration alone. */
    private static boolean onlyEnumeration(Simple m) {
        Facets.Builder e = m.facets.build().toBuilder();
        e.enumeration = null;
        Simple plain = m.copy();
        plain.facets = e;
        Simple base = new Simple();
        base.builtin = m.builtin;
        base.facets = XsdBuiltins.facets(m.builtin);
        base.fractionDigits = m.builtin.fractionDigits;
        base.list = m.list;
        base.identity = m.identity;
        base.facets.minItems = m.facets.minItems;
        return same(plain, base);
    }

    /** Whether two resolved types constrain their values alike (the named type's name aside). */
    static boolean same(Simple a, Simple b) {
        return describe(a).equals(describe(b));
    }

    static String describe(Simple s) {
        Facets.Builder f = s.facets;
        return String.join("|", s.builtin.name, String.valueOf(f.enumeration), String.valueOf(f.length),
                String.valueOf(f.minLength), String.valueOf(f.patterns), f.minInclusive, f.maxInclusive,
                f.minExclusive, f.maxExclusive, f.whitespace.name(), String.valueOf(f.minItems),
                String.valueOf(f.maxItems), String.valueOf(s.maxLength), String.valueOf(s.totalDigits),
                String.valueOf(s.fractionDigits), String.valueOf(s.list), s.identity);
    }
}
