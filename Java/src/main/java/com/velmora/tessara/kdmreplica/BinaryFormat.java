package com.velmora.tessara.kdmreplica;

import com.velmora.tessara.kdmreplica.vrattributes.AccessMode;
import com.velmora.tessara.kdmreplica.vrattributes.Visibility;
import java.math.BigDecimal;
import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.function.Function;
import java.util.function.ToIntFunction;

/**
 * The records of the binary form, each described once: how the classes and attributes of the
 * schema, the instance headers and the values are laid out. {@link BinaryWriter} and
 * {@link BinaryReader} go through these descriptions in both directions, so that they cannot drift
 * apart; the byte encodings themselves are {@link ByteOut}'s and {@link ByteIn}'s.
 *
 * <p>The properties of classes and attributes are described in {@link SchemaProperties}; each has
 * its place in {@link #CLASS} or {@link #ATTRIBUTE}: a text, a list of texts, a number, or a field
 * of the flags byte.
 */
final class BinaryFormat {
    /**
     * The attribute types by their code: the first {@link #FIRST_VERSION_TYPES} are those of
     * version 1, the codes after them need version 2.
     */
    static final AttributeType[] TYPES = {AttributeType.Integer, AttributeType.Double,
        AttributeType.String, AttributeType.Date, AttributeType.Boolean, AttributeType.Binary,
        AttributeType.Relationship, AttributeType.Long, AttributeType.Decimal};
    /** The type codes version 1 knows. */
    static final int FIRST_VERSION_TYPES = 7;
    private static final Visibility[] VISIBILITIES = {Visibility.Public, Visibility.Protected, Visibility.Private};
    private static final AccessMode[] ACCESS_MODES = {AccessMode.ReadWrite, AccessMode.Read, AccessMode.Write};
    /** The value kind of a single-valued String: its UTF-8 goes between a document and a column's pool untouched. */
    private static final int TEXT = 2 * Arrays.asList(TYPES).indexOf(AttributeType.String);
    /** The value kinds of a single Integer, Double, Date, Boolean and Relationship. */
    private static final int INTEGER = 2 * Arrays.asList(TYPES).indexOf(AttributeType.Integer);
    private static final int DOUBLE = 2 * Arrays.asList(TYPES).indexOf(AttributeType.Double);
    private static final int DATE = 2 * Arrays.asList(TYPES).indexOf(AttributeType.Date);
    private static final int LONG = 2 * Arrays.asList(TYPES).indexOf(AttributeType.Long);
    private static final int BOOLEAN = 2 * Arrays.asList(TYPES).indexOf(AttributeType.Boolean);
    private static final int REFERENCE = 2 * Arrays.asList(TYPES).indexOf(AttributeType.Relationship);
    private static final ClassType[] CLASS_TYPES = {ClassType.Class, ClassType.Extension};
    private static final AggregationType[] AGGREGATIONS = {AggregationType.Shared, AggregationType.Composition};

    private BinaryFormat() {
    }

    // ---------------------------------------------------------------- describing a record

    /** How one property of a record is written. */
    private interface Put<T> {
        void put(ByteOut out, T record);
    }

    /** How one property of a record is read into it. */
    private interface Take<T> {
        void take(ByteIn in, T record);
    }

    /** One property of a record: its writing and its reading side by side. */
    private static final class Property<T> {
        final Put<T> put;
        final Take<T> take;

        Property(Put<T> put, Take<T> take) {
            this.put = put;
            this.take = take;
        }
    }

    private interface IntSetter<T> {
        void set(T record, int value);
    }

    private interface BoolGetter<T> {
        boolean get(T record);
    }

    private interface BoolSetter<T> {
        void set(T record, boolean value);
    }

    /** "the uuid of {class}": how a property of {@code owner} is named in messages. */
    private static String the(SchemaProperties.Property<?, ?> p, String owner) {
        return "the " + p.noun + " of " + owner;
    }

    /** A text ({@code str}). */
    private static <T> Property<T> text(SchemaProperties.Text<T> p, String owner) {
        String what = the(p, owner);
        return new Property<>((out, t) -> out.str(p.get.apply(t)), (in, t) -> p.set.accept(t, in.str(what)));
    }

    /**
     * A text present only when its flag bit is set (a class without one is written as before the
     * text existed): written when not empty; read when the flags left it null, and then not empty.
     */
    private static <T> Property<T> flagged(SchemaProperties.Text<T> p, String owner) {
        String what = the(p, owner);
        Function<T, String> get = p.get;
        return new Property<>((out, t) -> {
            if (!get.apply(t).isEmpty()) {
                out.str(get.apply(t));
            }
        }, (in, t) -> {
            if (get.apply(t) == null) {
                int at = in.pos;
                String v = in.str(what);
                if (v.isEmpty()) {
                    throw in.failAt(in.expand(what) + " is empty, though its flag says it is given", at, null);
                }
                p.set.accept(t, v);
            }
        });
    }

    /** A list of texts ({@code strs}: a count, then each text). */
    private static <T> Property<T> texts(SchemaProperties.Texts<T> p, String owner) {
        String what = "a " + p.noun + " of " + owner;
        String countWhat = what + " count";
        return new Property<>((out, t) -> out.strs(p.get.apply(t)),
                (in, t) -> p.set.accept(t, in.strs(what, countWhat)));
    }

    /** A 32-bit number as a zigzag varint. */
    private static <T> Property<T> zigzag(SchemaProperties.Number<T> p, String owner) {
        String what = the(p, owner);
        return new Property<>((out, t) -> out.zint(p.get.apply(t)), (in, t) -> p.set.accept(t, in.zint(what)));
    }

    /** A field of a flags byte: one of {@code values} codes in {@code width} bits from bit {@code shift}. */
    private static final class Field<T> {
        final int shift;
        final int width;
        final int values;
        final ToIntFunction<T> get;
        final IntSetter<T> set;

        Field(int shift, int width, int values, ToIntFunction<T> get, IntSetter<T> set) {
            this.shift = shift;
            this.width = width;
            this.values = values;
            this.get = get;
            this.set = set;
        }

        int mask() {
            return ((1 << width) - 1) << shift;
        }
    }

    /** A yes or no in bit {@code shift}. */
    private static <T> Field<T> bit(int shift, SchemaProperties.Flag<T> p) {
        return bit(shift, p.get::apply, p.set::accept);
    }

    /** A yes or no in bit {@code shift}, of no property of its own. */
    private static <T> Field<T> bit(int shift, BoolGetter<T> get, BoolSetter<T> set) {
        return new Field<>(shift, 1, 2, t -> get.get(t) ? 1 : 0, (t, v) -> set.set(t, v != 0));
    }

    /** One of {@code codes}, by its index, in the bits from {@code shift}. */
    private static <T, E extends Enum<E>> Field<T> choice(int shift, E[] codes, SchemaProperties.Choice<T, E> p) {
        int width = 32 - Integer.numberOfLeadingZeros(codes.length - 1);
        return new Field<>(shift, width, codes.length, t -> code(codes, p.get.apply(t)),
                (t, v) -> p.set.accept(t, codes[v]));
    }

    /**
     * A flags byte of the fields of a record ({@code owner} names it: {@code "{class}"}); a byte
     * with bits outside the fields or a code no field knows is refused.
     */
    @SafeVarargs
    private static <T> Property<T> flags(String owner, Field<T>... fields) {
        String what = "the flags of " + owner;
        int used = 0;
        for (Field<T> f : fields) {
            used |= f.mask();
        }
        int unused = ~used & 0xFF;
        return new Property<>((out, t) -> {
            int v = 0;
            for (Field<T> f : fields) {
                v |= f.get.applyAsInt(t) << f.shift;
            }
            out.u8(v);
        }, (in, t) -> {
            int at = in.pos;
            int v = in.u8(what);
            boolean valid = (v & unused) == 0;
            for (Field<T> f : fields) {
                valid &= (v & f.mask()) >>> f.shift < f.values;
            }
            if (!valid) {
                throw in.failAt("invalid flags 0x" + Integer.toHexString(v) + " of " + in.expand(owner), at, null);
            }
            for (Field<T> f : fields) {
                f.set.set(t, (v & f.mask()) >>> f.shift);
            }
        });
    }

    private static int code(Object[] table, Object v) {
        for (int i = 0; i < table.length; i++) {
            if (table[i] == v) {
                return i;
            }
        }
        throw new IllegalStateException("no code for " + v);
    }

    static int typeCode(AttributeType t) {
        return code(TYPES, t);
    }

    // ---------------------------------------------------------------- the schema

    /** A class after its name, in the order written. */
    private static final List<Property<ClassDef>> CLASS = List.of(
            text(SchemaProperties.SUPER, "{class}"),
            text(SchemaProperties.CLASS_UUID, "{class}"),
            text(SchemaProperties.CLASS_COMMENT, "{class}"),
            text(SchemaProperties.DERIVABILITY, "{class}"),
            texts(SchemaProperties.SCOPES, "{class}"),
            flags("{class}",
                    bit(0, SchemaProperties.EXTENSIBLE),
                    bit(1, SchemaProperties.ABSTRACT),
                    bit(2, SchemaProperties.PERSISTENT),
                    choice(3, VISIBILITIES, SchemaProperties.CLASS_VISIBILITY),
                    choice(5, CLASS_TYPES, SchemaProperties.CLASS_TYPE),
                    bit(6, c -> !c.namespace.isEmpty(), (c, v) -> c.namespace = v ? null : "")),
            flagged(SchemaProperties.NAMESPACE, "{class}"));

    /** An attribute after its name and type code, in the order written. */
    private static final List<Property<AttributeDef>> ATTRIBUTE = List.of(
            flags("{attr}",
                    bit(0, SchemaProperties.MULTI),
                    bit(1, SchemaProperties.MANDATORY),
                    bit(2, SchemaProperties.UNIQUE),
                    choice(3, AGGREGATIONS, SchemaProperties.AGGREGATION),
                    choice(4, ACCESS_MODES, SchemaProperties.ACCESS),
                    choice(6, VISIBILITIES, SchemaProperties.ATTRIBUTE_VISIBILITY)),
            zigzag(SchemaProperties.LENGTH, "{attr}"),
            text(SchemaProperties.ATTRIBUTE_UUID, "{attr}"),
            text(SchemaProperties.ATTRIBUTE_COMMENT, "{attr}"),
            texts(SchemaProperties.TARGETS, "{attr}"),
            texts(SchemaProperties.TARGET_REFS, "{attr}"),
            digits());

    /**
     * A Decimal's digit limits, zigzag total then zigzag fraction (nothing for another type, so
     * that the records of version 1 stay as they are); limits no Decimal can have are refused.
     */
    private static Property<AttributeDef> digits() {
        String total = the(SchemaProperties.TOTAL_DIGITS, "{attr}");
        String fraction = the(SchemaProperties.FRACTION_DIGITS, "{attr}");
        return new Property<>((out, a) -> {
            if (a.type == AttributeType.Decimal) {
                out.zint(a.totalDigits);
                out.zint(a.fractionDigits);
            }
        }, (in, a) -> {
            if (a.type == AttributeType.Decimal) {
                int at = in.pos;
                a.totalDigits = in.zint(total);
                a.fractionDigits = in.zint(fraction);
                if (a.totalDigits < 0 || a.fractionDigits < -1 || a.totalDigits > 0 && a.fractionDigits > a.totalDigits) {
                    throw in.failAt("invalid digit limits " + a.totalDigits + " and " + a.fractionDigits + " of "
                            + in.expand("{attr}"), at, null);
                }
            }
        });
    }

    /**
     * class := str name, {@link #CLASS}, count attributes, (str name, u8 type, {@link #ATTRIBUTE},
     * strs facets (version 3: {@link Facets#entries}))*.
     */
    static void writeClass(ByteOut out, ClassDef c, int version) {
        out.str(c.name);
        for (Property<ClassDef> p : CLASS) {
            p.put.put(out, c);
        }
        List<AttributeDef> attrs = c.attributes.items;
        out.uvar(attrs.size());
        for (AttributeDef a : attrs) {
            out.str(a.name);
            out.u8(typeCode(a.type));
            for (Property<AttributeDef> p : ATTRIBUTE) {
                p.put.put(out, a);
            }
            if (version >= 3) {
                out.strs(a.facets.entries());
            }
        }
    }

    /** The class {@link #writeClass} wrote, the {@code i}th of the payload. */
    static ClassDef readClass(ByteIn in, int i) {
        int at = in.pos;
        in.index = i;
        String name = in.str("the name of class {k}");
        ClassDef c;
        try {
            c = new ClassDef(name);
        } catch (IllegalArgumentException e) {
            throw in.failAt(e.getMessage(), at, e);
        }
        in.className = name;
        for (Property<ClassDef> p : CLASS) {
            p.take.take(in, c);
        }
        int na = in.count("the attribute count of {class}", 8);
        HashSet<String> names = new HashSet<>();
        for (int k = 0; k < na; k++) {
            AttributeDef a = readAttribute(in, c, k);
            if (!names.add(a.name)) {
                throw in.fail("class '" + name + "' has two attributes named '" + a.name + "'");
            }
            c.attributes.items.add(a);
            a.owner = c;
        }
        return c;
    }

    private static AttributeDef readAttribute(ByteIn in, ClassDef owner, int k) {
        String className = owner.name;
        int at = in.pos;
        in.index = k;
        String name = in.str("the name of attribute {k} of {class}");
        in.attrName = name;
        int typeAt = in.pos;
        int type = in.u8("the type of {attr}");
        if (type >= TYPES.length || type >= FIRST_VERSION_TYPES && in.version < 2) {
            throw in.failAt("unknown type code " + type + " of attribute '" + name + "' of class '" + className
                    + "'" + (type < TYPES.length ? " (type " + TYPES[type] + " needs version 2, the file is version "
                    + in.version + ")" : ""), typeAt, null);
        }
        AttributeDef a;
        try {
            a = new AttributeDef(name, TYPES[type]);
        } catch (IllegalArgumentException e) {
            throw in.failAt(e.getMessage(), at, e);
        }
        for (Property<AttributeDef> p : ATTRIBUTE) {
            p.take.take(in, a);
        }
        if (in.version >= 3) {
            int from = in.pos;
            a.owner = owner; // its messages name it as Class.attribute
            try {
                a.setFacets(Facets.ofEntries(in.strs("a facet of {attr}", "the facet count of {attr}")));
            } catch (IllegalArgumentException e) {
                throw in.failAt(e.getMessage(), from, e);
            }
        }
        return a;
    }

    // ---------------------------------------------------------------- instances

    /** head := u8 (state bits | identifier kind &lt;&lt; 4: 0 none, 1 text, 2 bytes), then the identifier. */
    static void writeHead(ByteOut out, Instance x) {
        Object id = x.currentId();
        int kind = id == null ? 0 : id instanceof String ? 1 : 2;
        out.u8(x.state() & 7 | kind << 4);
        if (kind == 1) {
            out.str((String) id);
        } else if (kind == 2) {
            out.bin((byte[]) id);
        }
    }

    /** The identifier after a head byte {@link #writeHead} wrote (the byte just read). */
    static Object readId(ByteIn in, int head) {
        int kind = head >>> 4;
        switch (kind) {
            case 0:
                return null;
            case 1:
                return in.str("a text identifier");
            case 2:
                return in.bin("a byte identifier");
            default:
                throw in.failAt("unknown identifier kind " + kind, in.pos - 1, null);
        }
    }

    // ---------------------------------------------------------------- values

    /** The value kind of each attribute of a layout: an index into {@link #VALUES}. */
    static int[] kinds(AttributeDef[] layout) {
        int[] k = new int[layout.length];
        for (int p = 0; p < layout.length; p++) {
            k[p] = typeCode(layout[p].type) * 2 + (layout[p].multi ? 1 : 0);
        }
        return k;
    }

    /** How a value of one kind is written; relationship targets go by {@code index}. */
    private interface PutValue {
        void put(ByteOut out, Object v, ToIntFunction<Instance> index);
    }

    /** How a value of one kind is read for attribute {@code p} of {@code x}; targets come from {@code table}. */
    private interface TakeValue {
        Object take(ByteIn in, Instance[] table, Instance x, int p);
    }

    /** The writing and reading of the values of one attribute type, single or multi-valued. */
    private static final class ValueForm {
        final PutValue put;
        final TakeValue take;

        ValueForm(PutValue put, TakeValue take) {
            this.put = put;
            this.take = take;
        }
    }

    /** The value forms by kind: type code * 2, + 1 when multi-valued. */
    private static final ValueForm[] VALUES = {
        new ValueForm((out, v, ix) -> out.zint((Integer) v), (in, t, x, p) -> in.zint("an Integer value")),
        new ValueForm((out, v, ix) -> {
            int[] a = (int[]) v;
            out.uvar(a.length);
            for (int e : a) {
                out.zint(e);
            }
        }, (in, t, x, p) -> {
            int[] a = new int[in.count("an Integer array length", 1)];
            for (int i = 0; i < a.length; i++) {
                a[i] = in.zint("an Integer value");
            }
            return a;
        }),
        new ValueForm((out, v, ix) -> out.i64(Double.doubleToRawLongBits((Double) v)),
            (in, t, x, p) -> Double.longBitsToDouble(in.i64("a Double value"))),
        new ValueForm((out, v, ix) -> {
            double[] a = (double[]) v;
            out.uvar(a.length);
            for (double e : a) {
                out.i64(Double.doubleToRawLongBits(e));
            }
        }, (in, t, x, p) -> {
            double[] a = new double[in.count("a Double array length", 8)];
            for (int i = 0; i < a.length; i++) {
                a[i] = Double.longBitsToDouble(in.i64("a Double value"));
            }
            return a;
        }),
        new ValueForm((out, v, ix) -> out.str((String) v), (in, t, x, p) -> in.str("a String value")),
        new ValueForm((out, v, ix) -> out.strs((String[]) v), (in, t, x, p) -> {
            String[] a = new String[in.count("a String array length", 1)];
            for (int i = 0; i < a.length; i++) {
                a[i] = in.str("a String value");
            }
            return a;
        }),
        zlong("a Date"),
        zlongs("a Date"),
        new ValueForm((out, v, ix) -> out.u8((Boolean) v ? 1 : 0), BinaryFormat::readBoolean),
        new ValueForm(BinaryFormat::writeBooleans, BinaryFormat::readBooleans),
        new ValueForm((out, v, ix) -> out.bin((byte[]) v), (in, t, x, p) -> in.bin("a Binary value")),
        new ValueForm((out, v, ix) -> {
            byte[][] a = (byte[][]) v;
            out.uvar(a.length);
            for (byte[] e : a) {
                out.bin(e);
            }
        }, (in, t, x, p) -> {
            byte[][] a = new byte[in.count("a Binary array length", 1)][];
            for (int i = 0; i < a.length; i++) {
                a[i] = in.bin("a Binary value");
            }
            return a;
        }),
        new ValueForm((out, v, ix) -> out.uvar(ix.applyAsInt((Instance) v)),
            (in, t, x, p) -> t[in.index("a Relationship target", t.length)]),
        new ValueForm((out, v, ix) -> {
            Instance[] a = (Instance[]) v;
            out.uvar(a.length);
            for (Instance e : a) {
                out.uvar(ix.applyAsInt(e));
            }
        }, (in, t, x, p) -> {
            Instance[] a = new Instance[in.count("a Relationship array length", 1)];
            for (int i = 0; i < a.length; i++) {
                a[i] = t[in.index("a Relationship target", t.length)];
            }
            return a;
        }),
        zlong("a Long"),
        zlongs("a Long"),
        new ValueForm((out, v, ix) -> out.str(DecimalTexts.format((BigDecimal) v)), BinaryFormat::readDecimal),
        new ValueForm((out, v, ix) -> {
            BigDecimal[] a = (BigDecimal[]) v;
            out.uvar(a.length);
            for (BigDecimal e : a) {
                out.str(DecimalTexts.format(e));
            }
        }, (in, t, x, p) -> {
            BigDecimal[] a = new BigDecimal[in.count("a Decimal array length", 1)];
            for (int i = 0; i < a.length; i++) {
                a[i] = (BigDecimal) readDecimal(in, t, x, p);
            }
            return a;
        }),
    };

    /** A single 64-bit value (a Date's milliseconds, a Long) as a zigzag varint; {@code what} names it. */
    private static ValueForm zlong(String what) {
        String value = what + " value";
        return new ValueForm((out, v, ix) -> out.zlong((Long) v), (in, t, x, p) -> in.zlong(value));
    }

    /** A list of 64-bit values: a count, then each as {@link #zlong}. */
    private static ValueForm zlongs(String what) {
        String value = what + " value";
        String length = what + " array length";
        return new ValueForm((out, v, ix) -> {
            long[] a = (long[]) v;
            out.uvar(a.length);
            for (long e : a) {
                out.zlong(e);
            }
        }, (in, t, x, p) -> {
            long[] a = new long[in.count(length, 1)];
            for (int i = 0; i < a.length; i++) {
                a[i] = in.zlong(value);
            }
            return a;
        });
    }

    /** A decimal's text, refused (naming it) when it is none. */
    private static Object readDecimal(ByteIn in, Instance[] table, Instance x, int p) {
        int at = in.pos;
        String text = in.str("a Decimal value");
        try {
            return DecimalTexts.parse(text);
        } catch (IllegalArgumentException e) {
            throw in.failAt(what(x, p) + ": " + e.getMessage(), at, e);
        }
    }

    private static Object readBoolean(ByteIn in, Instance[] table, Instance x, int p) {
        int at = in.pos;
        int c = in.u8("a Boolean value");
        if (c > 1) {
            throw in.failAt(what(x, p) + " is the byte " + c + ", not a Boolean 0 or 1", at, null);
        }
        return c == 1;
    }

    /** Booleans packed 8 to a byte, the first in the lowest bit. */
    private static void writeBooleans(ByteOut out, Object v, ToIntFunction<Instance> index) {
        boolean[] a = (boolean[]) v;
        out.uvar(a.length);
        int bytes = (a.length + 7) >>> 3;
        out.ensure(bytes);
        Arrays.fill(out.b, out.n, out.n + bytes, (byte) 0);
        for (int i = 0; i < a.length; i++) {
            if (a[i]) {
                out.b[out.n + (i >>> 3)] |= (byte) (1 << (i & 7));
            }
        }
        out.n += bytes;
    }

    private static Object readBooleans(ByteIn in, Instance[] table, Instance x, int p) {
        int at = in.pos;
        long n = in.u32("a Boolean array length");
        if (n > 8L * in.remaining()) {
            throw in.failAt("a Boolean array length is " + n + ", more than the " + in.remaining()
                    + " remaining bytes can hold", at, null);
        }
        boolean[] a = new boolean[(int) n];
        int bytes = (int) ((n + 7) >>> 3);
        if (bytes > in.remaining()) {
            throw in.fail("truncated: " + what(x, p) + " needs " + bytes + " bytes");
        }
        int s = in.pos;
        if ((n & 7) != 0 && (in.b[s + bytes - 1] & 0xFF) >>> (n & 7) != 0) {
            throw in.failAt(what(x, p) + " sets bits beyond its " + n + " elements", s + bytes - 1, null);
        }
        for (int i = 0; i < a.length; i++) {
            a[i] = (in.b[s + (i >>> 3)] & 1 << (i & 7)) != 0;
        }
        in.pos += bytes;
        return a;
    }

    private static String what(Instance x, int p) {
        return "the value of attribute '" + x.model.alignedTo[p].qualifiedName() + "' of " + x.describe();
    }

    /**
     * values := a presence bitmap of ceil(L/8) bytes for the L attributes of the layout, then the
     * present values in position order.
     */
    static void writeValues(ByteOut out, Instance x, int[] kinds, ToIntFunction<Instance> index) {
        int len = kinds.length;
        if (x.width() != len) {
            throw new IllegalStateException("instance " + x.describe() + " holds " + x.width()
                    + " values for a layout of " + len + " attributes");
        }
        int bitmap = (len + 7) >>> 3;
        out.ensure(bitmap);
        int at = out.n;
        Arrays.fill(out.b, at, at + bitmap, (byte) 0);
        for (int p = 0; p < len; p++) {
            if (x.has(p)) {
                out.b[at + (p >>> 3)] |= (byte) (1 << (p & 7));
            }
        }
        out.n += bitmap; // complete before the values: writing them may hand the buffer to a sink
        for (int p = 0; p < len; p++) {
            if (x.has(p) && !fromColumn(out, x, kinds[p], p, index)) { // (out.b may have gone to the sink)
                VALUES[kinds[p]].put.put(out, x.stored(p), index);
            }
        }
    }

    /**
     * Writes a live instance's single int, long, double, date, boolean, text (that UTF-8 holds) or
     * relationship value straight from its column, as the value forms write it; false for any other.
     */
    private static boolean fromColumn(ByteOut out, Instance x, int kind, int p, ToIntFunction<Instance> index) {
        Column c = x.values() == null ? x.model.columns[p] : null;
        if (c == null || c.def.type != TYPES[kind >> 1] || c.def.multi != ((kind & 1) != 0)) {
            return false;
        }
        int r = x.pos;
        if (c instanceof Column.Ints) {
            out.zint(((Column.Ints) c).v[r]);
        } else if (c instanceof Column.Longs) {
            long v = ((Column.Longs) c).v[r];
            if (kind == DOUBLE) {
                out.i64(v); // the double's raw bits
            } else {
                out.zlong(v);
            }
        } else if (c instanceof Column.Booleans) {
            out.u8(((Column.Booleans) c).bit(r) ? 1 : 0);
        } else if (kind == TEXT && c instanceof Column.Pooled && ((Column.Pooled) c).size(r) >= 0) {
            Column.Pooled t = (Column.Pooled) c; // as ByteOut.str writes a text that UTF-8 holds
            out.uvar((long) t.size(r) << 1);
            out.raw((byte[]) t.pool, t.at[r], t.size(r));
        } else if (kind == REFERENCE && c instanceof Column.Refs) {
            out.uvar(index.applyAsInt((Instance) ((Column.Refs) c).v[r]));
        } else {
            return false;
        }
        return true;
    }

    /** The values {@link #writeValues} wrote, into {@code x}; relationship targets from {@code table}. */
    static void readValues(ByteIn in, Instance x, int[] kinds, Instance[] table) {
        int len = kinds.length;
        int bitmap = (len + 7) >>> 3;
        if (bitmap > in.remaining()) {
            throw in.fail("truncated: the values of " + x.describe() + " are missing");
        }
        int at = in.pos;
        if ((len & 7) != 0 && (in.b[at + bitmap - 1] & 0xFF) >>> (len & 7) != 0) {
            throw in.failAt("the presence bitmap of " + x.describe() + " marks attributes beyond its "
                    + len, at + bitmap - 1, null);
        }
        in.pos += bitmap;
        AttributeDef[] layout = x.model.alignedTo;
        for (int p = 0; p < len; p++) {
            if ((in.b[at + (p >>> 3)] & 1 << (p & 7)) == 0) {
                continue;
            }
            FacetChecks f = layout[p].checks;
            if (f != null) { // read as an object, checked, then stored
                int from = in.pos;
                Object v = f.normalised(VALUES[kinds[p]].take.take(in, table, x, p));
                String bad = f.objection(v);
                if (bad != null) {
                    throw in.failAt("instance " + x.describe() + ": attribute '" + layout[p].qualifiedName() + "' " + bad,
                            from, null);
                }
                x.put(p, v);
            } else if (!(kinds[p] == TEXT ? rawText(in, x, p) : intoColumn(in, x, kinds[p], p))) {
                x.put(p, VALUES[kinds[p]].take.take(in, table, x, p));
            }
        }
    }

    /**
     * Reads a live instance's single int, double (its bits), date, long or boolean straight into its
     * column, as the value forms read it (no boxed value); false, having read nothing, for anything
     * else (an indexed column among them).
     */
    private static boolean intoColumn(ByteIn in, Instance x, int kind, int p) {
        if (x.values() != null || kind != INTEGER && kind != DOUBLE && kind != DATE && kind != LONG && kind != BOOLEAN) {
            return false;
        }
        Column c = x.model.column(p);
        int r = x.pos;
        if (c.index != null) {
            return false;
        } else if (kind == INTEGER && c instanceof Column.Ints) {
            ((Column.Ints) c).setInt(r, in.zint("an Integer value"));
        } else if (kind == DOUBLE && c instanceof Column.Longs) {
            ((Column.Longs) c).setBits(r, in.i64("a Double value"));
        } else if ((kind == DATE || kind == LONG) && c instanceof Column.Longs) {
            ((Column.Longs) c).setBits(r, in.zlong(kind == DATE ? "a Date value" : "a Long value"));
        } else if (kind == BOOLEAN && c instanceof Column.Booleans) {
            ((Column.Booleans) c).setBoolean(r, (Boolean) readBoolean(in, null, x, p));
        } else {
            return false;
        }
        return true;
    }

    /**
     * Reads a text that is well-formed UTF-8 straight into the pool of a live instance's column
     * (no String on the way); false, having read nothing, for anything else (UTF-16, malformed,
     * truncated, an indexed column), which the value forms then read or refuse.
     */
    private static boolean rawText(ByteIn in, Instance x, int p) {
        if (x.values() != null) {
            return false;
        }
        Column c = x.model.column(p);
        if (!(c instanceof Column.Pooled) || c.index != null) {
            return false;
        }
        int start = in.pos;
        long tag = in.u32("a String value");
        long n = tag >>> 1;
        if ((tag & 1) != 0 || n > in.remaining() || Utf8Columns.codePoints(in.b, in.pos, in.pos + (int) n) < 0) {
            in.pos = start;
            return false;
        }
        ((Column.Pooled) c).setRaw(x.pos, in.b, in.pos, (int) n);
        in.pos += (int) n;
        return true;
    }
}
