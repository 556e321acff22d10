package com.velmora.tessara.kdmreplica;

import java.util.List;

/**
 * The constraints a user's schema puts on an attribute's values beyond its type: the facets of
 * an {@code xs:simpleType} restriction (enumeration, lengths, patterns, bounds) and the
 * {@code default}/{@code fixed} of the element or attribute that carries the value. Immutable;
 * {@link #NONE} constrains nothing.
 *
 * <p>The maximal length and the digit limits are not here: they are the attribute definition's
 * own {@link AttributeDef#setLength length} and {@link AttributeDef#setDigits digits}, one
 * description for each. Every text here is a value's lexical form in documents.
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
    /** Exact length (characters, bytes, or items of a list), or -1. */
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

    /** Collects facets; every field starts unconstrained. */
    static final class Builder {
        String builtin;
        String typeName;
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
