#!/usr/bin/env python3
"""Checks a written file of layer elements (children of one root: "VOICE" and
"MULTISAMPLE", two each) with xml.etree: every element parses, and the
attributes of the oscillator, organ, envelope-shape, envelope-attribute,
sample-playback, thinning and source-reference elements come in the order of
the lists below, typed in from the element descriptions. Floats are eight
lower-case hexadecimal digits. Prints "checked N elements" or the first
difference (exit status 1)."""
import re
import sys
import xml.etree.ElementTree as ET

OSC = (['type', 'kind', 'name',
        'ql', 'qlr', 'qrr', 'qr', 'tune', 'tuneFine', 'fineScl', 'pdepth', 'pwidth', 'oct', 'semi',
        'level', 'pan', 'port', 'portAct', 'tps', 'flTempl', 'flSpd', 'flLoop', 'modint', 'moddepth',
        # FM and ring modulation
        'fm', 'fmkt', 'fmwf', 'fmscl', 'fmpd', 'fmpw', 'fmhs', 'AMmodint', 'AMmoddepth', 'am', 'amkt',
        'amwf', 'amscl', 'ampd', 'ampw', 'amhs',
        # granular
        'gran', 'ngrains', 'grain3', 'grain4', 'grain5', 'grain6', 'granSprd', 'granPDir', 'granPAccum',
        'granMix', 'granExp', 'granTrg', 'eiFrLoc', 'granPos', 'granV1',
        # unison
        'ucnt', 'udpth', 'uwdth', 'udprg', 'uoct', 'udrft', 'uvps',
        'hrdsnc', 'reptch', 'spha', 'sana', 'atrm', 'sses', 'ssesy', 'vmt', 'vma', 'csshdamp'])
STEP_KEYS = {'kind', 'fineScl', 'eiFrLoc'}
TONEWHEEL = ['drw%d' % n for n in range(1, 10)] + ['ped1', 'ped2', 'SpOn', 'VOn', 'Vmode', 'Pon', 'Psoft',
                                                   'Pfast', 'Pharm', 'Spkr', 'Click', 'Hum', 'Age', 'Xtalk',
                                                   'Lowfold', 'P9d', 'Pleg', 'Pdim']
SHAPE = ['c', 'pan', 'zoom']
ENVELOPE = ['a', 'h', 'd', 'r', 'attk', 'hold', 'decy', 'sust', 'rels', 'smp', 'lp', 'sync', 'spd', 'trgMd',
            'velsens', 'mglvls', 'mgcrvs', 'dpt', 'chsTrg', 'atchs']
MULTISAMPLE = []
for m in range(4):
    MULTISAMPLE += ['Layer%dVol' % m, 'Layer%dAct' % m, 'Layer%dMt' % m, 'Layer%dFl' % m]
MULTISAMPLE += ['relVol', 'pedLvl', 'pedFX', 'srxfade', 'relRule', 'timbre', 'tbmd', 'enssnrl', 'reptchrel',
                'ssrevpb', 'mogrify', 'ssthinEn']
THINRULE = ['ThinP', 'ThinV', 'ThinRR', 'ThinRelRR', 'ThinL', 'ThinVelRange']
SOURCE = ['name', 'library']

EXPECTED = {'VOICE': ['pauxl', 'pauxipof'], 'OSC': OSC, 'TONEWHEEL': TONEWHEEL, 'FENV': SHAPE, 'AENV': SHAPE,
            'FENVPARAMS': ENVELOPE, 'AENVPARAMS': ['onOff'] + ENVELOPE, 'MULTISAMPLE': MULTISAMPLE,
            'ThinRule': THINRULE, 'MS_IM_0': SOURCE, 'MS_IM_1': SOURCE, 'MS_IM_2': SOURCE, 'EFFRACK': []}
FLOAT_ELEMENTS = {'VOICE', 'OSC', 'TONEWHEEL', 'FENVPARAMS', 'AENVPARAMS', 'MULTISAMPLE'}
HEX = re.compile(r'^[0-9a-f]{8}$')


def fail(text):
    print(text)
    sys.exit(1)


root = ET.parse(sys.argv[1]).getroot()
tags = [child.tag for child in root]
if tags != ['VOICE', 'VOICE', 'MULTISAMPLE', 'MULTISAMPLE']:
    fail('root children %s' % tags)
for voice in root.findall('VOICE'):
    children = [c.tag for c in voice]
    if children != ['FILTER', 'WAVESHAPER', 'OSC', 'FENV', 'FENVPARAMS', 'AENV', 'AENVPARAMS', 'EFFRACK']:
        fail('voice children %s' % children)
    osc = voice.find('OSC')
    if [c.tag for c in osc][:2] != ['HARM', 'TONEWHEEL']:
        fail('oscillator children %s' % [c.tag for c in osc])
    if [c.tag for c in voice.find('EFFRACK')] != ['EFFMODULE'] * 4:
        fail('rack children')
checked = 0
for element in root.iter():
    expected = EXPECTED.get(element.tag)
    if expected is None:
        continue
    keys = list(element.attrib.keys())
    wanted = [k for k in expected if k in keys] if element.tag == 'OSC' else expected
    if element.tag == 'OSC' and keys[:2] != ['type', 'kind']:
        fail('OSC starts with %s' % keys[:2])
    if keys != wanted:
        fail('%s: %s instead of %s' % (element.tag, keys, wanted))
    if element.tag == 'OSC' and len(keys) < len(OSC) - 1:
        fail('OSC lacks %s' % [k for k in OSC if k not in keys])
    if element.tag in FLOAT_ELEMENTS:
        for k in keys:
            if k in STEP_KEYS or k == 'name':
                continue
            if not HEX.match(element.attrib[k]):
                fail('%s %s=%s is no eight-digit float' % (element.tag, k, element.attrib[k]))
    checked += 1
print('checked %d elements' % checked)
