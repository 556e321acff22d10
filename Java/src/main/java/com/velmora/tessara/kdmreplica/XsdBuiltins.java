package com.velmora.tessara.kdmreplica;

import com.velmora.tessara.kdmreplica.Facets.Whitespace;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * The XSD built-in types a user's schema may give values: for each, the value type it maps to
 * without loss and the constraints the type itself implies (bounds, patterns, whitespace, no
 * fraction digits). Whole numbers take the narrowest value type holding their whole range: an
 * Integer for byte, short, int and their unsigned forms up to unsignedShort, a Long for long and
 * unsignedInt, and a Decimal without fraction digits for integer, unsignedLong and the
 * unbounded kinds (nonNegativeInteger, …), whose values no 64-bit type holds. Every date and time
 * kind is a Date, its built-in kept so its values keep their own lexical form; a duration is a
 * text checked by pattern (no value type holds its months and seconds apart). The types whose
 * values depend on something outside the value are refused: QName and NOTATION (in-scope
 * prefixes), ENTITY and ENTITIES (a DTD), anyType (any content).
 */
final class XsdBuiltins {
    private XsdBuiltins() {
    }

    /** One built-in type: its value type and implied constraints. */
    static final class Builtin {
        final String name;
        final AttributeType type;
        final Whitespace whitespace;
        /** Implied inclusive bounds, or null. */
        final String min;
        final String max;
        /** Implied patterns, each matching a whole value. */
        final List<String> patterns;
        /** For a Decimal: the fraction digits it allows (0 for whole numbers, -1 any). */
        final int fractionDigits;

        Builtin(String name, AttributeType type, Whitespace whitespace, String min, String max, List<String> patterns,
                int fractionDigits) {
            this.name = name;
            this.type = type;
            this.whitespace = whitespace;
            this.min = min;
            this.max = max;
            this.patterns = patterns;
            this.fractionDigits = fractionDigits;
        }
    }

    private static final Map<String, Builtin> TABLE = new LinkedHashMap<>();
    /** Built-in types that are refused, each with why. */
    static final Map<String, String> REFUSED = Map.of(
            "QName", "a QName's meaning depends on the prefixes in scope where it stands, which a stored text loses",
            "NOTATION", "notations are declared by a DTD-like mechanism the replica does not keep",
            "ENTITY", "entities are declared by a DTD, and documents with a DTD are refused",
            "ENTITIES", "entities are declared by a DTD, and documents with a DTD are refused",
            "anyType", "it allows any content, which no class describes");

    static final String DURATION = "-?P([0-9]+Y)?([0-9]+M)?([0-9]+D)?(T([0-9]+H)?([0-9]+M)?([0-9]+(\\.[0-9]+)?S)?)?";

    private static void row(String name, AttributeType type, Whitespace ws, String min, String max, int fraction,
            String... patterns) {
        TABLE.put(name, new Builtin(name, type, ws, min, max, List.of(patterns), fraction));
    }

    static {
        Whitespace p = Whitespace.PRESERVE;
        Whitespace c = Whitespace.COLLAPSE;
        AttributeType s = AttributeType.String;
        row("string", s, p, null, null, -1);
        row("anySimpleType", s, p, null, null, -1);
        row("normalizedString", s, Whitespace.REPLACE, null, null, -1);
        row("token", s, c, null, null, -1);
        row("anyURI", s, c, null, null, -1);
        row("language", s, c, null, null, -1, "[a-zA-Z]{1,8}(-[a-zA-Z0-9]{1,8})*");
        row("NMTOKEN", s, c, null, null, -1, "\\c+");
        row("Name", s, c, null, null, -1, "\\i\\c*");
        row("NCName", s, c, null, null, -1, "[\\i-[:]][\\c-[:]]*");
        // a duration has at least one part, and no 'T' without a time part after it
        row("duration", s, c, null, null, -1, DURATION, ".*[YMDHS].*", ".*[^T]");
        row("boolean", AttributeType.Boolean, c, null, null, -1);
        row("base64Binary", AttributeType.Binary, c, null, null, -1);
        row("hexBinary", AttributeType.Binary, c, null, null, -1);
        row("float", AttributeType.Double, c, null, null, -1);
        row("double", AttributeType.Double, c, null, null, -1);
        row("decimal", AttributeType.Decimal, c, null, null, -1);
        AttributeType d = AttributeType.Decimal;
        row("integer", d, c, null, null, 0);
        row("nonNegativeInteger", d, c, "0", null, 0);
        row("positiveInteger", d, c, "1", null, 0);
        row("nonPositiveInteger", d, c, null, "0", 0);
        row("negativeInteger", d, c, null, "-1", 0);
        row("unsignedLong", d, c, "0", "18446744073709551615", 0);
        row("long", AttributeType.Long, c, null, null, -1);
        row("unsignedInt", AttributeType.Long, c, "0", "4294967295", -1);
        row("int", AttributeType.Integer, c, null, null, -1);
        row("short", AttributeType.Integer, c, "-32768", "32767", -1);
        row("byte", AttributeType.Integer, c, "-128", "127", -1);
        row("unsignedShort", AttributeType.Integer, c, "0", "65535", -1);
        row("unsignedByte", AttributeType.Integer, c, "0", "255", -1);
        for (String t : new String[] {"dateTime", "dateTimeStamp", "date", "time", "gYear", "gYearMonth", "gMonth",
            "gMonthDay", "gDay"}) {
            row(t, AttributeType.Date, c, null, null, -1);
        }
        // identifiers and references are texts of NCName's form, mapped apart by the schema mapping
        row("ID", s, c, null, null, -1, "[\\i-[:]][\\c-[:]]*");
        row("IDREF", s, c, null, null, -1, "[\\i-[:]][\\c-[:]]*");
    }

    /** The built-in type of that local name, or null when there is none or it is refused. */
    static Builtin of(String name) {
        return TABLE.get(name);
    }

    /** Whether a built-in type counts text (characters or bytes), so that length facets apply to it. */
    static boolean hasLength(Builtin b) {
        return b.type == AttributeType.String || b.type == AttributeType.Binary;
    }

    /** Whether bounds apply to the built-in type's values. */
    static boolean ordered(Builtin b) {
        switch (b.type) {
            case Integer:
            case Long:
            case Double:
            case Decimal:
            case Date:
                return true;
            default:
                return false;
        }
    }

    /** The starting facets of a value of that built-in type: its own implied constraints. */
    static Facets.Builder facets(Builtin b) {
        Facets.Builder f = new Facets.Builder();
        f.builtin = b.name;
        f.whitespace = b.whitespace;
        f.minInclusive = b.min;
        f.maxInclusive = b.max;
        f.patterns = b.patterns;
        return f;
    }
}
