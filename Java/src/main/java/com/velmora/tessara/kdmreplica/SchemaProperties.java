package com.velmora.tessara.kdmreplica;

import com.velmora.tessara.kdmreplica.vrattributes.AccessMode;
import com.velmora.tessara.kdmreplica.vrattributes.Visibility;
import java.util.List;
import java.util.function.BiConsumer;
import java.util.function.Function;

/**
 * The properties of a class and of an attribute, each described once: how it is read from and set
 * on a definition, its default, the noun that names it in messages, and its name in the schema's
 * {@code xs:appinfo} ({@code c:class}, {@code c:attribute}). {@link XsdWriter} writes the appinfo
 * from {@link #CLASS} and {@link #ATTRIBUTE}, the XSD reader decodes and copies them through the
 * same lists, and {@link BinaryFormat} places each one in its records.
 *
 * <p>A new property is one entry here (in the appinfo order) and its place in the binary records.
 */
final class SchemaProperties {
    private static final String[] NONE = new String[0];

    private SchemaProperties() {
    }

    /** One property of a definition of type {@code T}, of values of type {@code V}. */
    abstract static class Property<T, V> {
        /** What it is called in messages: "uuid", "scope name". */
        final String noun;
        /** Its attribute (or, for a list, its child elements) in the appinfo; null when the structure carries it. */
        final String appinfo;
        final Function<T, V> get;
        final BiConsumer<T, V> set;
        /** Its default, which the appinfo leaves out. */
        final V absent;

        Property(String noun, String appinfo, V absent, Function<T, V> get, BiConsumer<T, V> set) {
            this.noun = noun;
            this.appinfo = appinfo;
            this.absent = absent;
            this.get = get;
            this.set = set;
        }

        /** Copies the value from one definition to another. */
        final void copy(T from, T to) {
            set.accept(to, get.apply(from));
        }

        /** The appinfo attribute's text, or null when the value is the default (then it is not written). */
        String written(T t) {
            V v = get.apply(t);
            return v.equals(absent) ? null : v instanceof Enum ? ((Enum<?>) v).name() : v.toString();
        }

        /** The names of its child elements in the appinfo: none but for a list. */
        String[] children(T t) {
            return NONE;
        }

        /** Whether the attribute is a text that may need escaping ({@code nameEsc}). */
        boolean isText() {
            return false;
        }

        /** The value an appinfo attribute's text gives, or null when it gives none. */
        abstract V parse(String text);

        /** What the text of a value must be: "a boolean". */
        abstract String expected();

        /**
         * Sets the value an appinfo attribute gives (unescaped already, for a text); returns why the
         * text is no value ("not a boolean"), or null when it was taken.
         */
        String read(T t, String text) {
            V v = parse(text);
            if (v == null) {
                return "not " + expected();
            }
            set.accept(t, v);
            return null;
        }
    }

    /** A text, "" by default. */
    static final class Text<T> extends Property<T, String> {
        Text(String noun, String appinfo, Function<T, String> get, BiConsumer<T, String> set) {
            super(noun, appinfo, "", get, set);
        }

        @Override
        boolean isText() {
            return true;
        }

        @Override
        String parse(String text) {
            return text;
        }

        @Override
        String expected() {
            return "a text";
        }
    }

    /** A list of texts, empty by default; in the appinfo, one child element with a {@code name} each. */
    static final class Texts<T> extends Property<T, String[]> {
        Texts(String noun, String appinfo, Function<T, String[]> get, BiConsumer<T, String[]> set) {
            super(noun, appinfo, NONE, get, set);
        }

        /** Never an attribute: the texts are child elements. */
        @Override
        String written(T t) {
            return null;
        }

        @Override
        String[] children(T t) {
            return get.apply(t);
        }

        @Override
        String[] parse(String text) {
            return null;
        }

        @Override
        String expected() {
            return "an attribute: a list, given by " + appinfo + " elements";
        }
    }

    /** A yes or no. */
    static final class Flag<T> extends Property<T, Boolean> {
        Flag(String noun, String appinfo, boolean absent, Function<T, Boolean> get, BiConsumer<T, Boolean> set) {
            super(noun, appinfo, absent, get, set);
        }

        @Override
        Boolean parse(String text) {
            try {
                return ValueTexts.parseBoolean(text);
            } catch (IllegalArgumentException x) {
                return null;
            }
        }

        @Override
        String expected() {
            return "a boolean";
        }
    }

    /** One of the constants of an enumeration, by name. */
    static final class Choice<T, E extends Enum<E>> extends Property<T, E> {
        final Class<E> type;

        Choice(String noun, String appinfo, Class<E> type, E absent, Function<T, E> get, BiConsumer<T, E> set) {
            super(noun, appinfo, absent, get, set);
            this.type = type;
        }

        @Override
        E parse(String text) {
            try {
                return Enum.valueOf(type, text.strip());
            } catch (IllegalArgumentException x) {
                return null;
            }
        }

        @Override
        String expected() {
            StringBuilder known = new StringBuilder("one of ");
            E[] all = type.getEnumConstants();
            for (int i = 0; i < all.length; i++) {
                known.append(i == 0 ? "" : ", ").append(all[i].name());
            }
            return known.toString();
        }
    }

    /** A 32-bit integer, 0 by default, or one of at least its default. */
    static final class Number<T> extends Property<T, Integer> {
        /** The least value taken. */
        private final int least;

        Number(String noun, String appinfo, Function<T, Integer> get, BiConsumer<T, Integer> set) {
            super(noun, appinfo, 0, get, set);
            this.least = Integer.MIN_VALUE;
        }

        /** A number of at least {@code absent}, its default. */
        Number(String noun, String appinfo, int absent, Function<T, Integer> get, BiConsumer<T, Integer> set) {
            super(noun, appinfo, absent, get, set);
            this.least = absent;
        }

        @Override
        Integer parse(String text) {
            try {
                int v = Integer.parseInt(text.strip());
                return v < least ? null : v;
            } catch (NumberFormatException x) {
                return null;
            }
        }

        @Override
        String expected() {
            return least == Integer.MIN_VALUE ? "an integer" : "an integer of at least " + least;
        }
    }

    // ---------------------------------------------------------------- a class

    /** The super class's name; the schema's structure carries it ({@code xs:extension}), not the appinfo. */
    static final Text<ClassDef> SUPER = new Text<>("super class name", null, c -> c.superName,
            (c, v) -> c.superName = v);
    static final Text<ClassDef> CLASS_UUID = new Text<>("uuid", "uuid", c -> c.uuid, (c, v) -> c.uuid = v);
    static final Text<ClassDef> CLASS_COMMENT = new Text<>("comment", "comment", c -> c.comment,
            (c, v) -> c.comment = v);
    static final Text<ClassDef> DERIVABILITY = new Text<>("derivability", "derivability", c -> c.derivability,
            (c, v) -> c.derivability = v);
    static final Flag<ClassDef> EXTENSIBLE = new Flag<>("extensible", "extensible", false, c -> c.extensible,
            (c, v) -> c.extensible = v);
    static final Flag<ClassDef> ABSTRACT = new Flag<>("abstract", "abstract", false, c -> c.abstractClass,
            (c, v) -> c.abstractClass = v);
    static final Flag<ClassDef> PERSISTENT = new Flag<>("persistent", "persistent", true, c -> c.persistent,
            (c, v) -> c.persistent = v);
    static final Choice<ClassDef, Visibility> CLASS_VISIBILITY = new Choice<>("visibility", "visibility",
            Visibility.class, Visibility.Public, c -> c.visibility, (c, v) -> c.visibility = v);
    static final Choice<ClassDef, ClassType> CLASS_TYPE = new Choice<>("class type", "classType", ClassType.class,
            ClassType.Class, c -> c.classType, (c, v) -> c.classType = v);
    /** The namespace of the schema that declared the class; "" for none or the replica's own. */
    static final Text<ClassDef> NAMESPACE = new Text<>("namespace", "namespace", c -> c.namespace,
            (c, v) -> c.namespace = v);
    static final Texts<ClassDef> SCOPES = new Texts<>("scope name", "scope", c -> c.scopeNames,
            (c, v) -> c.scopeNames = v);

    /** The properties of a class in its appinfo, in the order written. */
    static final List<Property<ClassDef, ?>> CLASS = List.of(CLASS_UUID, CLASS_COMMENT, DERIVABILITY, EXTENSIBLE,
            ABSTRACT, PERSISTENT, CLASS_VISIBILITY, CLASS_TYPE, NAMESPACE, SCOPES);

    // ---------------------------------------------------------------- an attribute

    /** Whether it holds an array; the schema's structure carries it ({@code maxOccurs}), not the appinfo. */
    static final Flag<AttributeDef> MULTI = new Flag<>("multi-valued", null, false, a -> a.multi,
            (a, v) -> a.multi = v);
    static final Flag<AttributeDef> MANDATORY = new Flag<>("mandatory", "mandatory", false, a -> a.mandatory,
            (a, v) -> a.mandatory = v);
    static final Flag<AttributeDef> UNIQUE = new Flag<>("unique", "unique", false, a -> a.unique,
            (a, v) -> a.unique = v);
    static final Number<AttributeDef> LENGTH = new Number<>("length", "length", a -> a.length,
            (a, v) -> a.length = v);
    /** A Decimal's limits ({@code xs:totalDigits}, {@code xs:fractionDigits}): 0 and -1 for none. */
    static final Number<AttributeDef> TOTAL_DIGITS = new Number<>("total digits", "totalDigits", 0,
            a -> a.totalDigits, (a, v) -> a.totalDigits = v);
    static final Number<AttributeDef> FRACTION_DIGITS = new Number<>("fraction digits", "fractionDigits", -1,
            a -> a.fractionDigits, (a, v) -> a.fractionDigits = v);
    static final Choice<AttributeDef, AccessMode> ACCESS = new Choice<>("access mode", "access", AccessMode.class,
            AccessMode.ReadWrite, a -> a.accessMode, (a, v) -> a.accessMode = v);
    static final Choice<AttributeDef, Visibility> ATTRIBUTE_VISIBILITY = new Choice<>("visibility", "visibility",
            Visibility.class, Visibility.Public, a -> a.visibility, (a, v) -> a.visibility = v);
    static final Choice<AttributeDef, AggregationType> AGGREGATION = new Choice<>("aggregation", "aggregation",
            AggregationType.class, AggregationType.Shared, a -> a.aggregation, (a, v) -> a.aggregation = v);
    static final Text<AttributeDef> ATTRIBUTE_UUID = new Text<>("uuid", "uuid", a -> a.uuid, (a, v) -> a.uuid = v);
    static final Text<AttributeDef> ATTRIBUTE_COMMENT = new Text<>("comment", "comment", a -> a.comment,
            (a, v) -> a.comment = v);
    static final Texts<AttributeDef> TARGETS = new Texts<>("target name", "target", a -> a.targetNames,
            (a, v) -> a.targetNames = v);
    static final Texts<AttributeDef> TARGET_REFS = new Texts<>("target reference", "targetRef", a -> a.targetRefs,
            (a, v) -> a.targetRefs = v);

    /**
     * The constraints of a user's schema ({@link Facets#entries}, one "name=value" each). Set as
     * read, unchecked: the definition that takes them checks them with {@code setFacets}.
     */
    static final Texts<AttributeDef> FACETS = new Texts<>("facets", "facet", a -> a.facets.entries(),
            (a, v) -> a.facets = Facets.ofEntries(v));

    /** The properties of an attribute in its appinfo, in the order written. */
    static final List<Property<AttributeDef, ?>> ATTRIBUTE = List.of(MANDATORY, UNIQUE, LENGTH, TOTAL_DIGITS,
            FRACTION_DIGITS, ACCESS,
            ATTRIBUTE_VISIBILITY, AGGREGATION, ATTRIBUTE_UUID, ATTRIBUTE_COMMENT, TARGETS, TARGET_REFS, FACETS);
}
