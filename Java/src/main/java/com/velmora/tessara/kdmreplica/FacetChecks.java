package com.velmora.tessara.kdmreplica;

import java.math.BigDecimal;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.regex.Pattern;

/**
 * The {@link Facets} of one attribute prepared for its type once, when they are set: bounds
 * parsed into the type (whole numbers and dates as inclusive 64-bit limits, doubles and decimals
 * with their exclusive flags), enumeration and fixed values as stored-form keys, patterns
 * translated ({@link XsdRegex}). An attribute whose facets constrain no single value has none, so
 * a set on it costs one field read more.
 *
 * <p>Where they apply: whitespace (replace, collapse) changes a String before it is checked and
 * stored, on every path (of another type, only the lexical form); enumeration and fixed compare
 * values (decimals numerically, texts after whitespace); length and minLength count a String's characters, a Binary's bytes, or a list's
 * items; bounds compare in the attribute's type (a Double's NaN is within no bound). Patterns
 * apply to a value's lexical form: a String is its own, and is checked on every path; a value of
 * another type has its lexical form only in a document, whose reader checks it through
 * {@link #lexical}. The count of repeated values ({@code minItems}, {@code maxItems}) is a
 * commit's check ({@link #countObjection}); that of an {@code xs:list} is the value's own.
 */
final class FacetChecks {
    private final AttributeDef def;
    private final Facets f;
    /** Keys ({@link Values#key}) of the allowed values, or null. */
    private final Set<Object> allowed;
    private final Object fixed;
    private final Pattern[] patterns;
    private final Bound lower;
    private final Bound upper;

    /** A bound: its text and kind for messages, its value in the type (whole numbers and dates made inclusive). */
    private static final class Bound {
        final String text;
        final boolean inclusive;
        final Object value;

        Bound(String text, boolean inclusive, Object value) {
            this.text = text;
            this.inclusive = inclusive;
            this.value = value;
        }
    }

    private FacetChecks(AttributeDef def, Facets f) {
        this.def = def;
        this.f = f;
        AttributeType t = def.type;
        boolean texts = t == AttributeType.String || t == AttributeType.Binary;
        if (t == AttributeType.Relationship && f.constrainsValues()) {
            throw refuse("a relationship has no facets but minItems and maxItems");
        }
        if (f.list && !def.multi) {
            throw refuse("an xs:list is multi-valued");
        }
        if (!f.list && !texts && (f.length >= 0 || f.minLength >= 0)) {
            throw refuse("length and minLength are for a String, a Binary or an xs:list");
        }
        if (f.enumeration != null && f.enumeration.isEmpty()) {
            throw refuse("an enumeration allows at least one value");
        }
        if (f.length >= 0 && f.minLength > f.length || f.minItems < 0 || f.maxItems >= 0 && f.minItems > f.maxItems) {
            throw refuse("a least length or count is above the most");
        }
        patterns = new Pattern[f.patterns.size()];
        for (int i = 0; i < patterns.length; i++) {
            try {
                patterns[i] = XsdRegex.compile(f.patterns.get(i));
            } catch (IllegalArgumentException e) {
                throw refuse(e.getMessage());
            }
        }
        allowed = f.enumeration == null ? null : new HashSet<>();
        for (int i = 0; allowed != null && i < f.enumeration.size(); i++) {
            allowed.add(Values.key(parse("enumeration", f.enumeration.get(i))));
        }
        fixed = f.fixedValue == null ? null : Values.key(parse("fixed", f.fixedValue));
        lower = bound("minInclusive", f.minInclusive, true, false,
                bound("minExclusive", f.minExclusive, false, false, null));
        upper = bound("maxInclusive", f.maxInclusive, true, true,
                bound("maxExclusive", f.maxExclusive, false, true, null));
        if (lower != null && upper != null && (t == AttributeType.Decimal || t == AttributeType.Double
                ? below(upper.value, lower) || above(lower.value, upper) : (Long) lower.value > (Long) upper.value)) {
            throw refuse("the bounds " + lower.text + " and " + upper.text + " leave no value");
        }
        if (f.defaultValue != null && !f.list) {
            String bad = objection(parse("default", f.defaultValue));
            if (bad != null) {
                throw refuse("the default " + bad);
            }
        }
    }

    /**
     * The checks of {@code f} for {@code def}, or null when they constrain no single value.
     *
     * @throws IllegalArgumentException naming the attribute and the facet it cannot take: one its
     *         type has not, a bound or listed value that is no value of the type, a pattern that is
     *         no XSD regular expression, bounds or lengths that leave no value, a default they refuse
     */
    static FacetChecks of(AttributeDef def, Facets f) {
        FacetChecks c = new FacetChecks(def, f);
        return f.constrainsValues() ? c : null;
    }

    private IllegalArgumentException refuse(String why) {
        return new IllegalArgumentException("attribute '" + def.qualifiedName() + "' (" + def.type
                + (def.multi ? ", multi-valued" : "") + ") cannot take the facets " + f + ": " + why);
    }

    /** A value's text of a facet in the stored form of a single value of the attribute. */
    private Object parse(String facet, String text) {
        try {
            switch (def.type) {
                case String: return whitespace(f.whitespace, text);
                case Integer: return ValueTexts.parseInt(text);
                case Long: return ValueTexts.parseLong(text);
                case Double: return ValueTexts.parseDouble(text, null);
                case Boolean: return ValueTexts.parseBoolean(text);
                case Date: return date(text);
                case Decimal: return DecimalTexts.parse(text);
                case Binary: return "hexBinary".equals(f.builtin) ? hex(text) : ValueTexts.parseBinary(text);
                default: throw new IllegalArgumentException("a relationship has no values of text");
            }
        } catch (IllegalArgumentException e) {
            throw refuse("the " + facet + " value '" + XmlNames.clip(text) + "': " + e.getMessage());
        }
    }

    /**
     * A date, time or dateTime (as the built-in type spells it) as milliseconds: a date at 00:00
     * UTC, a time on 1970-01-01.
     */
    static long date(String text) {
        String t = text.strip();
        if (t.length() >= 8 && t.charAt(2) == ':') {
            return ValueTexts.parseDate("1970-01-01T" + t);
        }
        int day = t.indexOf('-', t.startsWith("-") ? 1 : 0) + 6;
        if (day > 5 && t.length() >= day && t.indexOf('T') < 0) {
            return ValueTexts.parseDate(t.substring(0, day) + "T00:00:00" + t.substring(day));
        }
        return ValueTexts.parseDate(t);
    }

    /**
     * A facet's value as the replica's own documents spell a value of {@code a} (a text under its
     * whitespace rule, a number, date or boolean in its canonical form), or null when it is no
     * value of the type or the type has no such form.
     */
    static String ownForm(AttributeDef a, String text) {
        try {
            switch (a.type) {
                case String: return whitespace(a.facets.whitespace, text);
                case Integer: return Integer.toString(ValueTexts.parseInt(text));
                case Long: return Long.toString(ValueTexts.parseLong(text));
                case Double: return ValueTexts.formatDouble(ValueTexts.parseDouble(text, null));
                case Decimal: return DecimalTexts.format(DecimalTexts.parse(text));
                case Date: return ValueTexts.formatDate(date(text));
                case Boolean: return Boolean.toString(ValueTexts.parseBoolean(text));
                default: return null;
            }
        } catch (IllegalArgumentException e) {
            return null;
        }
    }

    private static byte[] hex(String text) {
        String t = text.strip();
        if (t.length() % 2 != 0 || !t.matches("[0-9a-fA-F]*")) {
            throw new IllegalArgumentException("it is not hexBinary");
        }
        byte[] b = new byte[t.length() / 2];
        for (int i = 0; i < b.length; i++) {
            b[i] = (byte) Integer.parseInt(t.substring(2 * i, 2 * i + 2), 16);
        }
        return b;
    }

    /** A bound of facet {@code name} (null when not given: {@code other}), the stricter of the two when both are. */
    private Bound bound(String name, String text, boolean inclusive, boolean upperBound, Bound other) {
        if (text == null) {
            return other;
        }
        AttributeType t = def.type;
        Object v;
        if (t == AttributeType.Double || t == AttributeType.Decimal) {
            v = parse(name, text);
            if (v instanceof Double && ((Double) v).isNaN()) {
                throw refuse("the " + name + " NaN leaves no value");
            }
        } else if (t == AttributeType.Integer || t == AttributeType.Long || t == AttributeType.Date) {
            long n;
            if (t == AttributeType.Date) {
                n = (Long) parse(name, text);
            } else {
                BigDecimal d = (BigDecimal) wide(name, text);
                if (d.stripTrailingZeros().scale() > 0) {
                    throw refuse("the " + name + " value '" + text + "' is not a whole number");
                }
                if (d.compareTo(BigDecimal.valueOf(Long.MAX_VALUE)) > 0
                        || d.compareTo(BigDecimal.valueOf(Long.MIN_VALUE)) < 0) {
                    if (upperBound == d.signum() > 0) {
                        return other; // beyond every value of the type: no limit
                    }
                    throw refuse("the " + name + " " + text + " leaves no value of a " + t);
                }
                n = d.longValueExact();
            }
            if (!inclusive && n == (upperBound ? Long.MIN_VALUE : Long.MAX_VALUE)) {
                throw refuse("the " + name + " " + text + " leaves no value");
            }
            v = inclusive ? n : upperBound ? n - 1 : n + 1;
        } else {
            throw refuse(name + " is for a number or a date");
        }
        Bound b = new Bound(text, inclusive, v);
        return other == null || (upperBound ? above(other.value, b) : below(other.value, b)) ? b : other;
    }

    private Object wide(String name, String text) {
        try {
            return DecimalTexts.parse(text);
        } catch (IllegalArgumentException e) {
            throw refuse("the " + name + " value '" + XmlNames.clip(text) + "': " + e.getMessage());
        }
    }

    /** Whether a single value (stored form) is below a lower bound; a NaN is below every bound. */
    private boolean below(Object v, Bound b) {
        switch (def.type) {
            case Double: {
                double d = (Double) v;
                double m = (Double) b.value;
                return !(b.inclusive ? d >= m : d > m);
            }
            case Decimal: {
                int c = ((BigDecimal) v).compareTo((BigDecimal) b.value);
                return b.inclusive ? c < 0 : c <= 0;
            }
            default:
                return ((Number) v).longValue() < (Long) b.value;
        }
    }

    /** Whether a single value is above an upper bound; a NaN is above every bound. */
    private boolean above(Object v, Bound b) {
        switch (def.type) {
            case Double: {
                double d = (Double) v;
                double m = (Double) b.value;
                return !(b.inclusive ? d <= m : d < m);
            }
            case Decimal: {
                int c = ((BigDecimal) v).compareTo((BigDecimal) b.value);
                return b.inclusive ? c > 0 : c >= 0;
            }
            default:
                return ((Number) v).longValue() > (Long) b.value;
        }
    }

    /** Whether a text holds a space, tab, line feed or carriage return (or another control character). */
    private static boolean anySpace(String s) {
        for (int i = 0; i < s.length(); i++) {
            if (s.charAt(i) <= ' ') {
                return true;
            }
        }
        return false;
    }

    /**
     * A text under a whitespace rule: tabs and line ends made spaces (replace), then runs of
     * spaces made one and trimmed (collapse).
     */
    static String whitespace(Facets.Whitespace w, String s) {
        if (w == Facets.Whitespace.PRESERVE || !anySpace(s)) {
            return s;
        }
        StringBuilder b = null;
        boolean space = w == Facets.Whitespace.COLLAPSE; // at the start, a space is dropped
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            boolean white = c == ' ' || c == '\t' || c == '\n' || c == '\r';
            boolean drop = white && space && w == Facets.Whitespace.COLLAPSE;
            if (b == null && (drop || white && c != ' ')) {
                b = new StringBuilder(s.length()).append(s, 0, i);
            }
            if (b != null && !drop) {
                b.append(white ? ' ' : c);
            }
            space = white;
        }
        if (w == Facets.Whitespace.COLLAPSE && space && s.length() > 0) {
            if (b == null) {
                b = new StringBuilder(s);
            }
            b.setLength(b.length() - (b.length() > 0 && b.charAt(b.length() - 1) == ' ' ? 1 : 0));
        }
        return b == null ? s : b.toString();
    }

    /**
     * A stored value (single or a list) with the whitespace rule applied and checked, for a set of
     * {@code x}; the value itself when the rule changes nothing.
     *
     * @throws ValueRefusedException "instance X: attribute 'C.a' cannot hold 'v': why"
     */
    Object apply(Object stored, Instance x) {
        Object v = normalised(stored);
        String bad = objection(v);
        if (bad != null) {
            throw new ValueRefusedException((x == null ? "" : "instance " + x.describe() + ": ") + "attribute '"
                    + def.qualifiedName() + "' " + bad);
        }
        return v;
    }

    /** The value with the whitespace rule applied to its texts (the same object when it changes nothing). */
    Object normalised(Object stored) {
        if (f.whitespace == Facets.Whitespace.PRESERVE || def.type != AttributeType.String) {
            return stored;
        }
        if (stored instanceof String) {
            return whitespace(f.whitespace, (String) stored);
        }
        String[] in = (String[]) stored;
        String[] out = in;
        for (int i = 0; i < in.length; i++) {
            String s = whitespace(f.whitespace, in[i]);
            if (s != in[i] && out == in) {
                out = in.clone();
            }
            out[i] = s;
        }
        return out;
    }

    /**
     * Why a stored value (whitespace applied) breaks the facets, as "cannot hold 'v': why"; null
     * when it keeps them.
     */
    String objection(Object stored) {
        if (!stored.getClass().isArray() || stored instanceof byte[]) {
            return single(stored, -1);
        }
        int n = java.lang.reflect.Array.getLength(stored);
        String count = countObjection(n);
        if (count != null) {
            return count;
        }
        for (int i = 0; i < n; i++) {
            String bad = single(java.lang.reflect.Array.get(stored, i), i);
            if (bad != null) {
                return bad;
            }
        }
        return null;
    }

    /**
     * Why an {@code xs:list} of n items breaks its length facets, as "cannot hold a list of n
     * items: ..."; null when it keeps them or is no list.
     */
    String countObjection(int n) {
        String bad = !f.list ? null : f.length >= 0 && n != f.length ? "exactly " + f.length
                : f.minLength >= 0 && n < f.minLength ? "at least " + f.minLength
                : f.maxItems >= 0 && n > f.maxItems ? "at most " + f.maxItems
                : f.minItems > n ? "at least " + f.minItems : null;
        return bad == null ? null : "cannot hold a list of " + n + " items: it takes " + bad;
    }

    /** Why one value (a list's {@code element}, -1 for a single value) breaks the facets, or null. */
    String single(Object v, int element) {
        String why = null;
        if (fixed != null && !fixed.equals(Values.key(v))) {
            why = "its value is fixed to '" + f.fixedValue + "'";
        } else if (allowed != null && !allowed.contains(Values.key(v))) {
            why = "allowed are " + listed();
        } else if (!f.list && (f.length >= 0 || f.minLength >= 0)) {
            int n = v instanceof String ? ((String) v).codePointCount(0, ((String) v).length()) : ((byte[]) v).length;
            String unit = v instanceof String ? " characters" : " bytes";
            why = f.length >= 0 && n != f.length ? "it has " + n + unit + ", not the " + f.length + " of its length"
                    : f.minLength >= 0 && n < f.minLength ? "it has " + n + unit + ", fewer than its minLength "
                    + f.minLength : null;
        } else if (lower != null && below(v, lower) || upper != null && above(v, upper)) {
            why = v instanceof Double && ((Double) v).isNaN() ? "NaN is within no bound"
                    : lower != null && below(v, lower) ? "it is below the minimum " + lower.text
                    + (lower.inclusive ? " (inclusive)" : " (exclusive)")
                    : "it is above the maximum " + upper.text + (upper.inclusive ? " (inclusive)" : " (exclusive)");
        }
        if (why == null && v instanceof String) {
            why = unmatched((String) v);
        }
        return why == null ? null : "cannot hold " + text(v) + (element < 0 ? "" : " (element " + element + ")") + ": "
                + why;
    }

    /** "it does not match the pattern 'p'" for the first pattern a lexical form misses, or null. */
    private String unmatched(String lexical) {
        for (int i = 0; i < patterns.length; i++) {
            Budgeted text = new Budgeted(lexical);
            try {
                if (!patterns[i].matcher(text).matches()) {
                    return "it does not match the pattern '" + f.patterns.get(i) + "'";
                }
            } catch (Budgeted.Spent e) {
                return "matching it against the pattern '" + f.patterns.get(i) + "' takes more than "
                        + text.budget + " steps";
            }
        }
        return null;
    }

    /**
     * A text that a match may read a bounded number of characters of: java.util.regex backtracks,
     * and a pattern such as (a+)+b would take exponential time on a hostile value; such a value
     * is refused instead of hanging the caller.
     */
    private static final class Budgeted implements CharSequence {
        /** Thrown when the budget is spent. */
        static final class Spent extends RuntimeException {
            private static final long serialVersionUID = 1L;

            Spent() {
                super(null, null, false, false);
            }
        }

        private final String s;
        final long budget;
        private long left;

        Budgeted(String s) {
            this.s = s;
            this.budget = 1_000_000L + 1_000L * s.length();
            this.left = budget;
        }

        @Override
        public char charAt(int i) {
            if (--left < 0) {
                throw new Spent();
            }
            return s.charAt(i);
        }

        @Override
        public int length() {
            return s.length();
        }

        @Override
        public CharSequence subSequence(int from, int to) {
            return s.subSequence(from, to);
        }

        @Override
        public String toString() {
            return s;
        }
    }

    /** The allowed values, quoted, at most 12 of them. */
    private String listed() {
        List<String> all = f.enumeration;
        List<String> quoted = new ArrayList<>();
        for (int i = 0; i < all.size() && i < 12; i++) {
            quoted.add("'" + XmlNames.clip(all.get(i)) + "'");
        }
        return String.join(", ", quoted) + (all.size() > 12 ? " and " + (all.size() - 12) + " more" : "");
    }

    /** A value as its messages show it: a text, decimal or binary quoted, a number bare, a date as its dateTime. */
    private String text(Object v) {
        if (v instanceof String) {
            return "'" + XmlNames.clip((String) v) + "'";
        }
        if (v instanceof byte[]) {
            return "'" + XmlNames.clip(ValueTexts.formatBinary((byte[]) v)) + "'";
        }
        if (v instanceof Double) {
            return ValueTexts.formatDouble((Double) v);
        }
        if (v instanceof BigDecimal) {
            return DecimalTexts.format((BigDecimal) v);
        }
        return def.type == AttributeType.Date ? ValueTexts.formatDate((Long) v) : String.valueOf(v);
    }

    /**
     * Why a stored value's count breaks minItems or maxItems, as "holds N values, fewer than its
     * minItems M"; null when it keeps them or is single.
     */
    static String countObjection(Facets f, Object stored) {
        if (stored == null || !stored.getClass().isArray() || stored instanceof byte[]) {
            return null;
        }
        int n = java.lang.reflect.Array.getLength(stored);
        return n < f.minItems ? "holds " + n + " values, fewer than its minItems " + f.minItems
                : f.maxItems >= 0 && n > f.maxItems ? "holds " + n + " values, more than its maxItems " + f.maxItems
                : null;
    }

    /**
     * For a reader of documents: the text of a value of {@code def} as it stands in a document,
     * its whitespace already normalised by the attribute's rule ({@code XsdLexical.Form}: collapse
     * for a type other than String, as XSD has it), checked against its patterns (a value of any
     * type; its other facets are checked when it is stored).
     *
     * @throws ValueRefusedException "attribute 'C.a' cannot hold 'v': it does not match the
     *         pattern 'p'"
     */
    static String matched(AttributeDef def, String t) {
        FacetChecks c = def.checks;
        if (c == null) {
            return t;
        }
        String bad = c.unmatched(t);
        if (bad != null) {
            throw new ValueRefusedException("attribute '" + def.qualifiedName() + "' cannot hold '" + XmlNames.clip(t)
                    + "': " + bad);
        }
        return t;
    }
}
