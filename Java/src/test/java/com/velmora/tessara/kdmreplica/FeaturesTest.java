package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.Fx.*;
import static org.junit.jupiter.api.Assertions.*;

import org.junit.jupiter.api.Test;

/** Process-wide features, definition properties. */
class FeaturesTest {

    @Test
    void featuresHaveDefaultsAndUnknownNamesListTheKnownOnes() {
        assertFalse(Replica.getFeature("validate"));
        assertTrue(Replica.getFeature("indent"));
        throwsWith(IllegalArgumentException.class, () -> Replica.setFeature("Indent", true), "'Indent'", "validate, indent");
        throwsWith(IllegalArgumentException.class, () -> Replica.setFeature(null, true), "null", "validate");
    }

    @Test
    void validationNamesTheAttributeInsteadOfTheValidatorsOwnTypeNames() {
        Replica r = replica("shop", "Part: number String; Bolt(Part): code String");
        r.getAttributeDef("Bolt.code").setLength(3);
        inst(r.getModels().getItem("Bolt"), "number", "n", "code", "abc");
        String xml = r.getXml(true).replace(">abc<", ">abcdef<");
        Replica.setFeature("validate", true);
        try {
            XmlDocumentException e = throwsWith(XmlDocumentException.class, () -> Replica.readFromXmlString(xml),
                    "maxLength '3' for attribute 'Bolt.code'.");
            assertFalse(e.getMessage().contains("#AnonType") || e.getMessage().contains("cvc-"), e.getMessage());
        } finally {
            Replica.setFeature("validate", false);
        }
    }

    @Test
    void definitionPropertiesAreCopiedBothWays() {
        ClassDef c = new ClassDef("Part");
        String[] scopes = {"a", "b"};
        c.setScopeNames(scopes);
        scopes[0] = "z";
        c.getScopeNames()[1] = "z";
        assertArrayEquals(new String[] {"a", "b"}, c.getScopeNames());
        c.setScopeNames(null);
        assertEquals(0, c.getScopeNames().length);
        c.setQKAComment(null);
        assertEquals("", c.getQKAComment());
        throwsWith(IllegalArgumentException.class, () -> c.setScopeNames(new String[] {"a", null}), "element 1");
        throwsWith(IllegalArgumentException.class, () -> c.setClassType(null), "'Part'", "class type is null");
        AttributeDef a = new AttributeDef("ref", AttributeType.Relationship);
        String[] refs = {"r1"};
        a.setTargetRefs(refs);
        refs[0] = "x";
        assertArrayEquals(new String[] {"r1"}, a.getTargetRefs());
        assertEquals(AggregationType.Shared, a.getAggregationType());
    }
}
