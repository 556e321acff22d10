package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.Fx.*;
import static org.junit.jupiter.api.Assertions.*;

import com.velmora.tessara.kdmreplica.DocumentShape.Group;
import com.velmora.tessara.kdmreplica.DocumentShape.Item;
import java.io.StringReader;
import java.io.StringWriter;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import javax.xml.XMLConstants;
import javax.xml.transform.stream.StreamSource;
import javax.xml.validation.SchemaFactory;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Data-oriented schemas: what each construct becomes, that it is written back alike, and what is refused. */
class XsdMappingTest {
    private static final String XS = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'";

    @TempDir
    Path dir;

    /**
     * Each class, then its attributes: "name Type*! facets" ('*' multi, '!' mandatory; facets are
     * those beyond the built-in's own), then how its documents hold them.
     */
    private static String describe(Replica r, DocumentShape s) {
        StringBuilder b = new StringBuilder();
        for (Model m : r.models.items) {
            ClassDef c = m.classDef;
            b.append(c.name).append(c.superName.isEmpty() ? "" : "(" + c.superName + ")")
                    .append(c.abstractClass ? " abstract" : "").append(c.comment.isEmpty() ? "" : " \"" + c.comment + "\"")
                    .append(':');
            for (AttributeDef a : c.attributes.items) {
                Facets f = a.getFacets();
                List<String> p = new ArrayList<>();
                p.add(a.name + " " + a.type + (a.multi ? "*" : "") + (a.mandatory ? "!" : ""));
                if (f.builtin != null) {
                    Facets.Builder own = XsdBuiltins.facets(XsdBuiltins.of(f.builtin));
                    p.add(f.builtin + (f.typeName == null ? "" : "=" + f.typeName));
                    add(p, "enum", f.enumeration == null ? null : String.join("/", f.enumeration));
                    add(p, "pattern", f.patterns.equals(own.patterns) ? null : String.join(" & ", f.patterns));
                    add(p, "min", f.minInclusive == null || f.minInclusive.equals(own.minInclusive) ? null : f.minInclusive);
                    add(p, "max", f.maxInclusive == null || f.maxInclusive.equals(own.maxInclusive) ? null : f.maxInclusive);
                    add(p, "gt", f.minExclusive);
                    add(p, "lt", f.maxExclusive);
                    add(p, "ws", f.whitespace == own.whitespace ? null : f.whitespace.name());
                }
                add(p, "length", f.length < 0 ? null : "" + f.length);
                add(p, "minLength", f.minLength < 0 ? null : "" + f.minLength);
                add(p, "maxLength", a.length == 0 ? null : "" + a.length);
                add(p, "digits", a.totalDigits == 0 && a.fractionDigits < 0 ? null : a.totalDigits + "." + a.fractionDigits);
                add(p, "items", f.minItems == 0 && f.maxItems < 0 ? null : f.minItems + ".." + f.maxItems);
                add(p, "default", f.defaultValue);
                add(p, "fixed", f.fixedValue);
                add(p, a.aggregation == AggregationType.Composition ? "part of" : "to", a.targetNames.length == 0
                        ? a.type == AttributeType.Relationship ? "any" : null : String.join(",", a.targetNames));
                add(p, "doc", a.comment.isEmpty() ? null : a.comment);
                b.append(' ').append(String.join(" ", p)).append(',');
            }
            DocumentShape.ClassShape cs = s.classes.get(c.name);
            b.append("\n  ").append(cs.anonymous ? "anonymous " : cs.typeName.getLocalPart().equals(c.name) ? ""
                    : "type " + cs.typeName + " ");
            for (Item i : cs.attributes) {
                String g = cs.attributeGroups.get(i.name);
                b.append('@').append(item(i)).append(g == null ? " " : " in " + g + " ");
            }
            b.append(cs.content == null ? "" : group(cs.content)).append(cs.text == null ? "" : "text " + item(cs.text));
            b.setLength(b.toString().stripTrailing().length());
            b.append('\n');
        }
        s.roots.forEach((q, c) -> b.append("root ").append(q).append(" ").append(c).append('\n'));
        return b.toString();
    }

    private static void add(List<String> p, String what, String v) {
        if (v != null) {
            p.add(what + " " + v);
        }
    }

    private static String item(Item i) {
        return i.name + (i.attribute == null || i.attribute.equals(i.name.getLocalPart()) ? "" : "=" + i.attribute)
                + (i.kind == Item.Kind.VALUE ? "" : " " + i.kind) + (i.list ? " list" : "")
                + (i.minOccurs == 1 && i.maxOccurs == 1 ? "" : " " + i.minOccurs + ".." + i.maxOccurs);
    }

    private static String group(Group g) {
        List<String> p = new ArrayList<>();
        for (Object o : g.particles) {
            p.add(o instanceof Group ? group((Group) o) : item((Item) o));
        }
        return g.kind.name().toLowerCase() + (g.groupName == null ? "" : "=" + g.groupName) + (g.minOccurs == 1 && g.maxOccurs == 1 ? "" : " " + g.minOccurs + ".."
                + g.maxOccurs) + "(" + String.join(", ", p) + ")";
    }

    private static String written(DocumentShape s, Replica r) {
        StringWriter w = new StringWriter();
        XsdMapping.write(s, r, w);
        return w.toString();
    }

    private static void compiles(String xsd) throws Exception {
        SchemaFactory f = SchemaFactory.newDefaultInstance();
        f.setFeature(XMLConstants.FEATURE_SECURE_PROCESSING, true);
        f.setProperty(XMLConstants.ACCESS_EXTERNAL_SCHEMA, "");
        f.newSchema(new StreamSource(new StringReader(xsd)));
    }

    /** 'ct:' wraps in a complex type T, 'seq:' in a sequence of one; the root element 'r' of type T comes first. */
    private static String schema(String attrs, String body) {
        String b = body.startsWith("seq: ") ? "ct: <xs:sequence>" + body.substring(5) + "</xs:sequence>" : body;
        b = b.startsWith("ct: ") ? "<xs:complexType name='T'>" + b.substring(4) + "</xs:complexType>" : b;
        return "<?xml version='1.0'?>\n" + XS + (attrs == null ? "" : " " + attrs) + ">\n<xs:element name='r' type='T'/>"
                + b + "\n</xs:schema>\n";
    }

    @ParameterizedTest(name = "{1}")
    @CsvSource(delimiter = '|', quoteCharacter = '`', textBlock = """
        `` | seq: <xs:element name='a' type='xs:byte'/><xs:element name='b' type='xs:unsignedInt' minOccurs='0'/><xs:element name='c' type='xs:integer'/><xs:element name='d' type='xs:unsignedLong'/><xs:element name='e' type='xs:long'/> | T: a Integer! byte, b Long unsignedInt, c Decimal! integer digits 0.0, d Decimal! unsignedLong digits 0.0, e Long! long,\\n  sequence(a, b 0..1, c, d, e)
        `` | seq: <xs:element name='f' type='xs:float'/><xs:element name='t' type='xs:time'/><xs:element name='h' type='xs:hexBinary'/><xs:element name='k' type='xs:token'/><xs:element name='u' type='xs:duration'/> | T: f Double! float, t Date! time, h Binary! hexBinary, k String! token, u String! duration,\\n  sequence(f, t, h, k, u)
        `` | seq: <xs:element name='n' type='xs:int' minOccurs='1' maxOccurs='unbounded'/><xs:element name='m' type='xs:int' minOccurs='2' maxOccurs='5'/> | T: n Integer*! int items 1..-1, m Integer*! int items 2..5,\\n  sequence(n 1..-1, m 2..5)
        `` | seq: <xs:element name='s' type='S' default='b'/></xs:sequence></xs:complexType><xs:simpleType name='S'><xs:restriction base='B'><xs:enumeration value='a'/><xs:enumeration value='b'/><xs:pattern value='a'/><xs:pattern value='b'/></xs:restriction></xs:simpleType><xs:simpleType name='B'><xs:restriction base='xs:token'><xs:pattern value='[a-z]'/><xs:maxLength value='3'/></xs:restriction></xs:simpleType><xs:complexType name='U'><xs:sequence> | `T: s String! token=S enum a/b pattern [a-z] & a|b maxLength 3 default b,\\n  sequence(s)\\nU:\\n  sequence()`
        `` | seq: <xs:element name='d'><xs:simpleType><xs:restriction base='xs:decimal'><xs:totalDigits value='5'/><xs:fractionDigits value='2'/><xs:minExclusive value='0'/></xs:restriction></xs:simpleType></xs:element> | T: d Decimal! decimal gt 0 digits 5.2,\\n  sequence(d)
        `` | ct: <xs:choice><xs:element name='a' type='xs:string'/><xs:sequence><xs:element name='b' type='xs:string'/><xs:element name='c' type='xs:string' maxOccurs='3'/></xs:sequence></xs:choice><xs:attribute name='a' type='xs:int' use='required' fixed='1'/> | T: a String string, b String string, c String* string items 0..3, a_attr Integer! int fixed 1,\\n  @a=a_attr choice(a, sequence(b, c 1..3))
        `` | ct: <xs:sequence><xs:element name='p' maxOccurs='unbounded'><xs:complexType><xs:attribute name='id' type='xs:ID' use='required'/><xs:attribute name='see' type='xs:IDREFS'/></xs:complexType></xs:element><xs:element name='q' type='xs:IDREF' minOccurs='0'/></xs:sequence> | T: p Relationship*! items 1..-1 part of T_p, q Relationship to any,\\n  sequence(p CHILD 1..-1, q REFERENCE 0..1)\\nT_p: see Relationship* to any,\\n  anonymous @id ID @see REFERENCE list 0..1 \\n
        `` | ct: <xs:simpleContent><xs:annotation><xs:documentation>Amount.</xs:documentation></xs:annotation><xs:extension base='xs:decimal'><xs:attribute name='currency' type='xs:string' default='EUR'/><xs:attribute name='value' type='xs:string'/></xs:extension></xs:simpleContent> | T: value Decimal! decimal doc Amount., currency String string default EUR, value_attr String string,\\n  @currency 0..1 @value=value_attr 0..1 text value
        `` | <xs:complexType name='T' abstract='true'><xs:annotation><xs:documentation>A thing.</xs:documentation></xs:annotation><xs:sequence><xs:element name='a' type='xs:string'><xs:annotation><xs:documentation>Its a.</xs:documentation></xs:annotation></xs:element></xs:sequence></xs:complexType><xs:complexType name='V'><xs:complexContent><xs:extension base='T'><xs:sequence><xs:element name='b' type='xs:boolean' minOccurs='0'/></xs:sequence><xs:attribute name='c' type='xs:gYear'/></xs:extension></xs:complexContent></xs:complexType> | T abstract "A thing.": a String! string doc Its a.,\\n  sequence(a)\\nV(T): b Boolean boolean, c Date gYear,\\n  @c 0..1 sequence(sequence(a), sequence(b 0..1))
        `` | ct: <xs:sequence><xs:group ref='G' maxOccurs='unbounded'/></xs:sequence><xs:attributeGroup ref='A'/></xs:complexType><xs:group name='G'><xs:choice><xs:element name='g' type='xs:language'/></xs:choice></xs:group><xs:attributeGroup name='A'><xs:attribute name='x' type='xs:NMTOKENS'/></xs:attributeGroup><xs:complexType name='U'> | T: g String*! language items 1..-1, x String* NMTOKEN,\\n  @x list 0..1 in A sequence(choice=G 1..-1(g))\\nU:\\n
        xmlns:p='urn:p' targetNamespace='urn:p' elementFormDefault='qualified' | <xs:element name='r' type='p:T'/><xs:element name='top' type='xs:date'/><xs:complexType name='T'><xs:sequence><xs:element ref='p:top' minOccurs='0'/><xs:element name='loc' type='xs:string' form='unqualified'/></xs:sequence><xs:attribute name='q' form='qualified'><xs:simpleType><xs:list itemType='xs:int'/></xs:simpleType></xs:attribute></xs:complexType> | T: top Date date, loc String! string, q Integer* int,\\n  @{urn:p}q list 0..1 sequence({urn:p}top 0..1, loc)\\nroot {urn:p}r T
        `` | seq: <xs:element name='a' type='U.v' minOccurs='0'/></xs:sequence></xs:complexType><xs:complexType name='U.v'><xs:sequence><xs:element name='t' type='T'/> | T: a Relationship part of U_v,\\n  sequence(a CHILD 0..1)\\nU_v: t Relationship! part of T,\\n  type U.v sequence(t CHILD)
        `` | seq: <xs:element name='s' type='L'/></xs:sequence><xs:attribute name='a' type='L'/></xs:complexType><xs:simpleType name='L'><xs:restriction><xs:simpleType><xs:list itemType='xs:int'/></xs:simpleType><xs:minLength value='2'/></xs:restriction></xs:simpleType><xs:complexType name='U'><xs:sequence> | T: s Integer*! int=L items 2..-1, a Integer* int=L,\\n  @a list 0..1 sequence(s list)\\nU:\\n  sequence()
        `` | seq: <xs:element name='u'><xs:simpleType><xs:union memberTypes='E'><xs:simpleType><xs:restriction base='xs:string'><xs:enumeration value='y'/></xs:restriction></xs:simpleType></xs:union></xs:simpleType></xs:element></xs:sequence></xs:complexType><xs:simpleType name='E'><xs:restriction base='xs:string'><xs:enumeration value='x'/></xs:restriction></xs:simpleType><xs:complexType name='U'><xs:sequence> | T: u String! string enum x/y,\\n  sequence(u)\\nU:\\n  sequence()
        """)
    void constructsBecomeClassesAndComeBackAlike(String attrs, String body, String expected) throws Exception {
        String xsd = schema(attrs, body).replace("<xs:element name='r' type='T'/><xs:element name='r'", "<xs:element name='r'");
        compiles(xsd);
        Replica r = new Replica("m");
        DocumentShape s = XsdMapping.readString(r, xsd);
        String want = expected.replace("\\n", "\n").strip();
        String got = describe(r, s);
        String classes = got.substring(0, got.lastIndexOf("root ")).strip();
        assertEquals(want.replaceAll("\nroot .*", ""), classes);
        assertSame(s, r.documentShape());
        String back = written(s, r);
        compiles(back);
        Replica again = new Replica("again");
        assertEquals(got, describe(again, XsdMapping.readString(again, back)), back);
        if (want.contains("\nroot ")) {
            assertTrue(got.endsWith(want.substring(want.indexOf("\nroot ") + 1) + "\n"), got);
        }
    }

    /**
     * The content the schema needs, checked when an instance built through the API commits: the
     * document of one that commits is valid, one that does not names what its content lacks.
     */
    @ParameterizedTest(name = "{0} {1}")
    @CsvSource(delimiter = '|', quoteCharacter = '`', textBlock = """
        choice                     | ``        | T[#0]: class 'T' needs one of the choice's elements 'a', 'b', but has none
        choice                     | a=1 b=2   | T[#0]: class 'T' allows the elements of one alternative of the choice of 'a', 'b', but holds 'a' and 'b'
        choice                     | b=2       | ``
        optional choice            | ``        | ``
        optional sequence          | a=1       | T[#0]: class 'T' needs element 'b' where it holds element 'a', but has none
        optional sequence          | ``        | ``
        choice of a sequence       | b=1       | T[#0]: class 'T' needs element 'c' where it holds element 'b', but has none
        choice of a sequence       | b=1 c=1,2 | ``
        choice of a sequence       | a=1 c=3   | holds 'a' and 'c'
        """)
    void theContentASchemaNeedsIsCheckedAtCommit(String shape, String values, String violation) throws Exception {
        String a = "<xs:element name='a' type='xs:int'/><xs:element name='b' type='xs:int'/>";
        String body = "ct: " + switch (shape) {
            case "choice" -> "<xs:choice>" + a + "</xs:choice>";
            case "optional choice" -> "<xs:choice minOccurs='0'>" + a + "</xs:choice>";
            case "optional sequence" -> "<xs:sequence minOccurs='0'>" + a + "</xs:sequence>";
            default -> "<xs:choice><xs:element name='a' type='xs:int'/><xs:sequence><xs:element name='b' type='xs:int'/>"
                    + "<xs:element name='c' type='xs:int' maxOccurs='3'/></xs:sequence></xs:choice>";
        };
        String xsd = schema(null, body);
        Replica r = new Replica("c");
        r.insertSchemaString(xsd);
        Instance x = r.getModels().getItem("T").createInstance();
        for (String v : values.isEmpty() ? new String[0] : values.split(" ")) {
            String[] nv = v.split("=");
            boolean multi = r.getAttributeDef("T." + nv[0]).isMultiValuated();
            x.setValue(nv[0], multi ? java.util.Arrays.stream(nv[1].split(",")).mapToInt(Integer::parseInt).toArray()
                    : Integer.valueOf(nv[1]));
        }
        if (violation.isEmpty()) {
            r.commit();
            Fx.validate(xsd, r.getDocument());
        } else {
            throwsWith(ReplicaCommitException.class, r::commit, violation);
        }
    }

    /** Each refused construct, at its line (4), the replica unchanged. */
    @ParameterizedTest(name = "{1}")
    @CsvSource(delimiter = '|', quoteCharacter = '`', textBlock = """
        <xs:complexType name='T' mixed='true'/>                             | 'mixed='true'' is not mapped
        seq: <xs:any/>                                                      | 'xs:any' is not mapped
        ct: <xs:anyAttribute/>                                              | 'xs:anyAttribute' is not mapped
        seq: <xs:element name='a' type='xs:int' substitutionGroup='b'/>     | 'substitutionGroup' is not mapped
        seq: <xs:element name='a' type='xs:int' nillable='true'/>           | 'nillable='true'' is not mapped
        <xs:redefine schemaLocation='x.xsd'/>                              | 'xs:redefine' is not mapped
        <xs:element name='k' type='T'><xs:key name='k'/></xs:element>      | identity constraints are not kept
        seq: <xs:element name='a' type='xs:QName'/>                         | 'xs:QName' is not mapped: a QName's meaning depends
        seq: <xs:element name='a'/>                                         | 'xs:anyType' is not mapped
        ct: <xs:choice maxOccurs='unbounded'><xs:element name='a' type='xs:int'/><xs:element name='b' type='xs:int'/></xs:choice> | maxOccurs unbounded' is not mapped around several elements in class 'T'
        seq: <xs:element name='a' type='xs:int'/><xs:element name='b' type='xs:int'/><xs:element name='a' type='xs:int'/> | 'xs:element 'a'' is not mapped a second time in class 'T'
        seq: <xs:element name='a' type='T'/>                                | always holds an element of T -> T
        seq: <xs:element name='a'><xs:simpleType><xs:union memberTypes='xs:int xs:string'/></xs:simpleType></xs:element> | 'xs:union' is not mapped of types of different kinds
        seq: <xs:element name='a'><xs:simpleType><xs:restriction base='xs:int'><xs:maxLength value='2'/></xs:restriction></xs:simpleType></xs:element> | xs:maxLength does not apply to xs:int
        seq: <xs:element name='a'><xs:simpleType><xs:restriction base='xs:long'><xs:enumeration value='1'/><xs:enumeration value='x'/></xs:restriction></xs:simpleType></xs:element> | the value 'x' of xs:enumeration is not a number of xs:long
        ct: <xs:complexContent><xs:restriction base='T'/></xs:complexContent> | 'xs:restriction' is not mapped in xs:complexContent
        seq: <xs:element name='a' type='Nope'/>                             | the type 'Nope' of element 'a' is not declared
        <xs:complexType name='T'/><xs:complexType name='T'/>               | xs:complexType 'T' is declared twice
        seq: <xs:element name='' type='xs:int'/>                            | an xs:element has an empty name
        seq: <xs:element name='a' type='xs:int' maxOccurs='0'/>             | xs:element 'a' has minOccurs 1 and maxOccurs 0
        """)
    void unmappableConstructsAreRefusedWhereTheyStand(String body, String named) {
        Replica r = replica("target", "Existing: n Integer");
        String before = dump(r);
        String xsd = schema(null, body).replace(">\n<xs:element name='r' type='T'/>", ">\n<xs:element name='r' type='T'/>\n");
        failsAt(4, () -> r.insertSchemaString(xsd), named, "the XSD string");
        assertEquals(before, dump(r));
        assertNull(r.documentShape());
    }

    @Test
    void aRepeatedElementWithMinOccursOneKeepsAtLeastOneValueInEitherForm() {
        for (String own : new String[] {"", " xmlns:own='urn:corvexa:replica:1'"}) {
            Replica r = new Replica("w");
            r.insertSchemaString(XS + own + "><xs:complexType name='P'><xs:sequence><xs:element name='k' type='xs:int'"
                    + " maxOccurs='unbounded'/></xs:sequence></xs:complexType></xs:schema>");
            AttributeDef k = r.getAttributeDef("P.k");
            assertEquals("1 true true", k.getFacets().minItems + " " + k.isMandatory() + " " + k.isMultiValuated(), own);
            assertEquals(own.isEmpty(), r.documentShape() != null, "only a data schema has a document shape");
        }
    }

    @Test
    void aNamespacedSchemaSplitOverLocalFilesIsReadAndASecondReadKeepsItsClasses() throws Exception {
        write(dir.resolve("main.xsd"), XS + " xmlns:m='urn:m' xmlns:o='urn:o' targetNamespace='urn:m'"
                + " elementFormDefault='qualified'><xs:include schemaLocation='types.xsd'/>"
                + "<xs:import namespace='urn:o' schemaLocation='sub/other.xsd'/><xs:element name='doc' type='m:Doc'/>"
                + "<xs:complexType name='Doc'><xs:sequence><xs:element name='p' type='m:Part' maxOccurs='unbounded'/>"
                + "<xs:element ref='o:note'/></xs:sequence></xs:complexType></xs:schema>");
        write(dir.resolve("types.xsd"), XS + "><xs:complexType name='Part'><xs:attribute name='n' type='Code'/>"
                + "</xs:complexType><xs:simpleType name='Code'><xs:restriction base='xs:string'><xs:length value='2'/>"
                + "</xs:restriction></xs:simpleType></xs:schema>");
        write(dir.resolve("sub/other.xsd"), XS + " targetNamespace='urn:o'><xs:element name='note' type='xs:string'/>"
                + "</xs:schema>");
        Replica r = new Replica("ns");
        DocumentShape s = XsdMapping.read(r, dir.resolve("main.xsd"));
        assertEquals("""
                Part: n String string=Code length 2,
                  @n 0..1
                Doc: p Relationship*! items 1..-1 part of Part, note String! string,
                  sequence({urn:m}p CHILD 1..-1, {urn:o}note)
                root {urn:m}doc Doc
                """, describe(r, s));
        assertEquals("urn:m", r.getClassDef("Part").getSchemaNamespace(), "the chameleon include takes its namespace");
        String before = dump(r);
        XsdMapping.read(r, dir.resolve("main.xsd"));
        assertEquals(before, dump(r), "a second read of the same schema keeps the classes");
        failsAt(1, () -> r.insertSchemaString(XS + "><xs:complexType name='Part'/></xs:schema>"),
                "already has a class 'Part' that differs");
        String back = written(s, r); // the imported schema imported again, the included one's types copied in
        assertTrue(back.contains("<xs:import namespace=\"urn:o\" schemaLocation=\"sub/other.xsd\"/>")
                && back.contains("<xs:element ref=\"o:note\"/>") && !back.contains("include"), back);
        Replica again = new Replica("again");
        assertEquals(describe(r, s), describe(again, XsdMapping.read(again, write(dir.resolve("back.xsd"), back))));
        failsAt(1, () -> XsdMapping.readString(new Replica("x"), XS + "><xs:include schemaLocation='types.xsd'/>"
                + "</xs:schema>"), "may not include or import");
    }
}
