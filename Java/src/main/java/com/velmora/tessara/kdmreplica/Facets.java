package com.velmora.tessara.kdmreplica;

import java.util.List;
import java.util.Objects;

/**
 * The constraints a user's schema puts on an attribute's values beyond its type: the facets of
 * an {@code xs:simpleType} restriction (enumeration, lengths, patterns, bounds) and the
 * {@code default}/{@code fixed} of the element or attribute that carries the value. Immutable;
 * {@link #NONE} constrains nothing.
 *
 * <p>The maximal length and the digit limits are not here: they are the attribute definition's
 * own {@link AttributeDef#setLength length} and {@link AttributeDef#setDigits digits}, one
 * description for each. Every text here is a value's lexical form in documents.
 *
 * <p>{@link AttributeDef#setFacets} prepares their checks ({@link FacetChecks}), which every path
 * that stores a value applies; a reader of a user's documents passes each value's text through
 * its whitespace rule, then {@link FacetChecks#matched} (the patterns on the text as written) before it
 * stores the value. {@link #entries} is their one description in the schema's appinfo, the binary
 * form and the differences.
 */
final class Facets {
    /** How whitespace in a value's text is normalised before it is checked or stored. */
    enum Whitespace { PRESERVE, REPLACE, COLLAPSE }

    static final Facets NONE = new Builder().build();

    /**
     * The local name of the built-in XSD type the values are spelled as ("token", "date",
     * "unsignedShort", "hexBinary", …), deciding their lexical form and whitespace; null: the
     * attribute type's own form.
     */
    final String builtin;
    /** The name of the named {@code xs:simpleType} the values come from, or null for an anonymous one. */
    final String typeName;
    /** The allowed values (lexical forms), or null: any. */
    final List<String> enumeration;
    /**
     * Whether the values of a multi-valued attribute are the items of one {@code xs:list} value
     * (true) rather than repeated elements (false). For a list, {@link #length}, {@link #minLength}
     * and {@link #maxItems} (the list type's maxLength) count its items and are checked on every
     * set, as the rest of a value's facets are; enumeration, patterns and bounds apply to each
     * item. For repeated elements, each value is checked on its own, and the count
     * ({@link #minItems}, {@link #maxItems}) by a commit.
     */
    final boolean list;
    /** Exact length (characters of a String, bytes of a Binary, items of a {@link #list}), or -1. */
    final int length;
    /** Minimal length, or -1. */
    final int minLength;
    /**
     * XSD regular expressions every value's text must match as a whole; the patterns of one
     * restriction step are already joined into one alternation.
     */
    final List<String> patterns;
    /** Bounds as lexical forms of the attribute's type, or null. */
    final String minInclusive;
    final String maxInclusive;
    final String minExclusive;
    final String maxExclusive;
    final Whitespace whitespace;
    /** The value a missing element or attribute reads as, or null. */
    final String defaultValue;
    /** The only value allowed, or null. */
    final String fixedValue;
    /** The fewest and most values of a multi-valued attribute after a commit (-1: unbounded most). */
    final int minItems;
    final int maxItems;

    private Facets(Builder b) {
        builtin = b.builtin;
        typeName = b.typeName;
        list = b.list;
        enumeration = b.enumeration == null ? null : List.copyOf(b.enumeration);
        length = b.length;
        minLength = b.minLength;
        patterns = List.copyOf(b.patterns);
        minInclusive = b.minInclusive;
        maxInclusive = b.maxInclusive;
        minExclusive = b.minExclusive;
        maxExclusive = b.maxExclusive;
        whitespace = b.whitespace;
        defaultValue = b.defaultValue;
        fixedValue = b.fixedValue;
        minItems = b.minItems;
        maxItems = b.maxItems;
    }

    /** Whether a value is constrained beyond its count ({@link #minItems}, {@link #maxItems}) and type. */
    boolean constrainsValues() {
        return enumeration != null || length >= 0 || minLength >= 0 || !patterns.isEmpty() || minInclusive != null
                || maxInclusive != null || minExclusive != null || maxExclusive != null
                || whitespace != Whitespace.PRESERVE || fixedValue != null || list && (minItems > 0 || maxItems >= 0);
    }

    private List<Object> fields() {
        return java.util.Arrays.asList(builtin, typeName, list, enumeration, length, minLength, patterns, minInclusive,
                maxInclusive, minExclusive, maxExclusive, whitespace, defaultValue, fixedValue, minItems, maxItems);
    }

    @Override
    public boolean equals(Object o) {
        return o instanceof Facets && fields().equals(((Facets) o).fields());
    }

    @Override
    public int hashCode() {
        return Objects.hash(fields().toArray());
    }

    /** The facets that are set, as their {@link #entries} separated by spaces; empty for {@link #NONE}. */
    @Override
    public String toString() {
        return String.join(" ", entries());
    }

    /**
     * The facets that are set, one "name=value" text each (a list's values one entry each), in a
     * fixed order: the one description of the facets that the schema's appinfo, the binary form
     * and the differences of two replicas carry. {@link #ofEntries} reads them back.
     */
    String[] entries() {
        List<String> out = new java.util.ArrayList<>();
        Builder none = new Builder();
        entry(out, "builtin", builtin, null);
        entry(out, "type", typeName, null);
        entry(out, "list", list, false);
        entry(out, "whiteSpace", whitespace, none.whitespace);
        for (String e : enumeration == null ? List.<String>of() : enumeration) {
            entry(out, "enumeration", e, null);
        }
        entry(out, "length", length, -1);
        entry(out, "minLength", minLength, -1);
        for (String p : patterns) {
            entry(out, "pattern", p, null);
        }
        entry(out, "minInclusive", minInclusive, null);
        entry(out, "maxInclusive", maxInclusive, null);
        entry(out, "minExclusive", minExclusive, null);
        entry(out, "maxExclusive", maxExclusive, null);
        entry(out, "default", defaultValue, null);
        entry(out, "fixed", fixedValue, null);
        entry(out, "minItems", minItems, 0);
        entry(out, "maxItems", maxItems, -1);
        return out.toArray(new String[0]);
    }

    private static void entry(List<String> out, String name, Object v, Object absent) {
        if (!Objects.equals(v, absent)) {
            out.add(name + "=" + v);
        }
    }

    /**
     * The facets of {@link #entries}.
     *
     * @throws IllegalArgumentException naming an entry that is no facet or has no value of it
     */
    static Facets ofEntries(String[] entries) {
        if (entries.length == 0) {
            return NONE;
        }
        Builder b = new Builder();
        for (String e : entries) {
            int eq = e.indexOf('=');
            String name = eq < 0 ? e : e.substring(0, eq);
            String v = eq < 0 ? null : e.substring(eq + 1);
            try {
                switch (v == null ? "" : name) {
                    case "builtin": b.builtin = v; break;
                    case "type": b.typeName = v; break;
                    case "list": b.list = ValueTexts.parseBoolean(v); break;
                    case "whiteSpace": b.whitespace = Whitespace.valueOf(v); break;
                    case "enumeration":
                        b.enumeration = b.enumeration == null ? new java.util.ArrayList<>() : b.enumeration;
                        b.enumeration.add(v);
                        break;
                    case "length": b.length = Integer.parseInt(v); break;
                    case "minLength": b.minLength = Integer.parseInt(v); break;
                    case "pattern":
                        b.patterns = new java.util.ArrayList<>(b.patterns);
                        b.patterns.add(v);
                        break;
                    case "minInclusive": b.minInclusive = v; break;
                    case "maxInclusive": b.maxInclusive = v; break;
                    case "minExclusive": b.minExclusive = v; break;
                    case "maxExclusive": b.maxExclusive = v; break;
                    case "default": b.defaultValue = v; break;
                    case "fixed": b.fixedValue = v; break;
                    case "minItems": b.minItems = Integer.parseInt(v); break;
                    case "maxItems": b.maxItems = Integer.parseInt(v); break;
                    default: throw new IllegalArgumentException("it is no facet");
                }
            } catch (IllegalArgumentException x) { // NumberFormatException among them
                throw new IllegalArgumentException("the facet '" + XmlNames.clip(e) + "' is not name=value of a facet"
                        + " known here: " + x.getMessage(), x);
            }
        }
        return b.build();
    }

    /** A builder holding what these facets hold (its lists are replaced, never changed, by the mapping). */
    Builder toBuilder() {
        Builder c = new Builder();
        c.builtin = builtin;
        c.typeName = typeName;
        c.list = list;
        c.enumeration = enumeration;
        c.length = length;
        c.minLength = minLength;
        c.patterns = patterns;
        c.minInclusive = minInclusive;
        c.maxInclusive = maxInclusive;
        c.minExclusive = minExclusive;
        c.maxExclusive = maxExclusive;
        c.whitespace = whitespace;
        c.defaultValue = defaultValue;
        c.fixedValue = fixedValue;
        c.minItems = minItems;
        c.maxItems = maxItems;
        return c;
    }

    /** Collects facets; every field starts unconstrained. */
    static final class Builder {
        String builtin;
        String typeName;
        boolean list;
        List<String> enumeration;
        int length = -1;
        int minLength = -1;
        List<String> patterns = List.of();
        String minInclusive;
        String maxInclusive;
        String minExclusive;
        String maxExclusive;
        Whitespace whitespace = Whitespace.PRESERVE;
        String defaultValue;
        String fixedValue;
        int minItems;
        int maxItems = -1;

        Facets build() {
            return new Facets(this);
        }
    }
}
