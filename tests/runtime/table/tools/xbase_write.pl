#!/usr/bin/perl
# Writes a small table with a memo file through Perl's XBase module: three
# records, the second marked deleted.
use strict;
use warnings;
use XBase;
use Encode qw(encode);

my $path = $ARGV[0];
my $table = XBase->create(
    name => $path,
    field_names => ['NAME', 'QTY', 'PRICE', 'OK', 'NOTE', 'BORN'],
    field_types => ['C', 'N', 'N', 'L', 'M', 'D'],
    field_lengths => [20, 5, 8, 1, 10, 8],
    field_decimals => [0, 0, 2, 0, 0, 0],
) or die XBase->errstr;
my $long = 'line ' x 300;
$table->set_record(0, encode('cp1252', "Caf\x{e9} \x{20ac}"), 12, 3.5, 1, encode('cp1252', "{\\rtf1 na\x{ef}ve}"), '19991231') or die $table->errstr;
$table->set_record(1, 'Gone', 1, 0, 0, 'deleted memo', '') or die $table->errstr;
$table->delete_record(1) or die $table->errstr;
$table->set_record(2, 'Long memo', -40, -12.25, 0, $long, '20240229') or die $table->errstr;
$table->close;
